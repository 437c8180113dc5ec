# SPDX-License-Identifier: LGPL-2.1-or-later
# Helpers for the project's test, fuzz and benchmark targets.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# zep_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [LAUNCHER command ...])
# One ctest test per executable, each with a device directory of its own, so that suites running
# in parallel never see each other's boards or shared tables. A launcher runs the test through a
# wrapper program (umockdev-wrapper).
function(zep_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;LAUNCHER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "ZEP3D_DEVICE_DIR=${CMAKE_CURRENT_BINARY_DIR}/devices-${name};QT_QPA_PLATFORM=offscreen")
  foreach(label IN LISTS ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZEP_TESTS_LABELLED_${label} ${name})
  endforeach()
endfunction()

# zep_add_label_target(LABEL): the target tests-LABEL builds just the programs of the tests with
# that label (and what they depend on), for a stage that runs only those. Call it after every
# test has been added.
function(zep_add_label_target label)
  get_property(programs GLOBAL PROPERTY ZEP_TESTS_LABELLED_${label})
  add_custom_target(tests-${label} DEPENDS ${programs})
endfunction()

# zep_add_fuzzer(NAME SOURCES ... LIBS ...): built only with ZEP_FUZZ (clang), run for a fixed time.
if(ZEP_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(zep_add_fuzzer name)
  if(NOT ZEP_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_dependencies(fuzzers ${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus-${name})
  file(MAKE_DIRECTORY ${corpus})
  # The seeds in the tree (corpus/<name>/, small files that real users and boards produce) are
  # read; what the run finds goes to the build's own corpus.
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT EXISTS ${seeds})
    set(seeds "")
  endif()
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${ZEP_FUZZ_SECONDS} -rss_limit_mb=2048 ${corpus} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# zep_add_benchmark(NAME SOURCES ... LIBS ...): Google Benchmark programs, not run by ctest.
function(zep_add_benchmark name)
  if(NOT ZEP_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
