# SPDX-License-Identifier: LGPL-2.1-or-later
# Where `cmake --install` puts things: the GNU folders, with the libraries in Debian's multiarch
# folder (lib/<triplet>), which the dynamic loader, pkg-config and CMake search under /usr and
# /usr/local alike, and where GStreamer looks for plugins under /usr. A library folder given on
# the command line other than the plain "lib" is kept.
if(CMAKE_LIBRARY_ARCHITECTURE AND
   (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
      "Object code libraries (lib/<multiarch triplet> on Debian)" FORCE)
endif()
include(GNUInstallDirs)

# Installs a program that loads the library builds. In a private prefix it finds them through a
# RUNPATH relative to itself; installed under /usr or /usr/local, where the dynamic loader looks
# anyway (and in the Debian packages), it carries none.
function(zep_install_program target component)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  zep_drop_system_runpath("${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>" ${component})
endfunction()

# Removes the RUNPATH of an installed file (a path under the prefix) when the prefix is /usr or
# /usr/local, where the dynamic loader finds the library builds by itself.
function(zep_drop_system_runpath installed component)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?$\")
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
    endif()" COMPONENT ${component})
endfunction()
