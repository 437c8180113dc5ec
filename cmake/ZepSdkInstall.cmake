# Installs the SDK of the device library: the four builds (with their soname), zep3d.h, one
# pkg-config file per build (zep3d1 .. zep3d4) and the CMake package ZEP3D (ZEP3D::ZEP3D1 ..
# ZEP3D::ZEP3D4). The files are relocatable: they find the prefix from where they lie, so an
# install tree can be moved or packaged under another prefix.
include(GNUInstallDirs)  # the project's choice of folders when it made one (ZepInstallDirs)
include(CMakePackageConfigHelpers)

set(zep_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ZEP3D)
set(zep_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

foreach(slot 1 2 3 4)
  target_include_directories(ZEP3D${slot} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ZEP3D${slot} EXPORT ZEP3DTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
    # A system with DLLs puts them beside the programs and the import libraries with the rest.
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sdk
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/zep3d.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT sdk)

install(EXPORT ZEP3DTargets NAMESPACE ZEP3D:: DESTINATION ${zep_cmake_dir} COMPONENT sdk)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZEP3DConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZEP3DConfig.cmake INSTALL_DESTINATION ${zep_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZEP3DConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZEP3DConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ZEP3DConfigVersion.cmake
  DESTINATION ${zep_cmake_dir} COMPONENT sdk)

# The way back from the pkg-config folder to the prefix ("../../.." for lib/<triplet>/pkgconfig).
file(RELATIVE_PATH ZEP_PC_PREFIX_FROM_PCDIR /prefix/${zep_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" ZEP_PC_PREFIX_FROM_PCDIR "${ZEP_PC_PREFIX_FROM_PCDIR}")
foreach(ZEP_PC_SLOT 1 2 3 4)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zep3d.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/zep3d${ZEP_PC_SLOT}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zep3d${ZEP_PC_SLOT}.pc
    DESTINATION ${zep_pc_dir} COMPONENT sdk)
endforeach()
