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
