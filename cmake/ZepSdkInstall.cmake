# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs the SDK of the device library: the four builds (with their soname; component
# "runtime"), and the development files (component "dev"): zep3d.h, the links to the builds, one
# pkg-config file per build (zep3d1 .. zep3d4) and the CMake package ZEP3D (ZEP3D::ZEP3D1 ..
# ZEP3D::ZEP3D4); linking build n through either declares slot n (ZEP3D_WITH_SLOT<n>). The
# CMake package finds the prefix from where it lies; the pkg-config files name it plainly.
include(GNUInstallDirs)  # the project's choice of folders when it made one (ZepInstallDirs)
include(CMakePackageConfigHelpers)

set(zep_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ZEP3D)
set(zep_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

foreach(slot 1 2 3 4)
  target_include_directories(ZEP3D${slot} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ZEP3D${slot} EXPORT ZEP3DTargets
    # The run-time component holds the libraries with their soname; the link "libZEP3D<n>.so"
    # a linker looks for belongs to the development files.
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    # A system with DLLs puts them beside the programs and the import libraries with the rest.
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/zep3d.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT ZEP3DTargets NAMESPACE ZEP3D:: DESTINATION ${zep_cmake_dir} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZEP3DConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZEP3DConfig.cmake INSTALL_DESTINATION ${zep_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZEP3DConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZEP3DConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ZEP3DConfigVersion.cmake
  DESTINATION ${zep_cmake_dir} COMPONENT dev)

# The pkg-config files name the prefix of the install itself (a package's /usr, or the folder
# given to `cmake --install --prefix`), so they are written when installing.
foreach(slot 1 2 3 4)
  install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/ZepPkgConfigFile.cmake\")
    zep_install_pc_file(\"${PROJECT_SOURCE_DIR}/cmake/zep3d.pc.in\" ${slot} \"${zep_pc_dir}\"
      ${PROJECT_VERSION} \"${CMAKE_INSTALL_INCLUDEDIR}\" \"${CMAKE_INSTALL_LIBDIR}\")"
    COMPONENT dev)
endforeach()
