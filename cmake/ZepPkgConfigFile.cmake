# SPDX-License-Identifier: LGPL-2.1-or-later
# Used at install time: writes the pkg-config file of one build with the prefix the install goes
# to, so the paths are plain ones pkg-config recognises (and drops when they are system folders).
# CMAKE_INSTALL_PREFIX and DESTDIR are those of the install.
function(zep_install_pc_file template slot pc_dir version includedir libdir)
  set(ZEP_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZEP_PC_SLOT ${slot})
  set(PROJECT_VERSION ${version})
  set(CMAKE_INSTALL_INCLUDEDIR ${includedir})
  set(CMAKE_INSTALL_LIBDIR ${libdir})
  set(pc_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${pc_dir}/zep3d${slot}.pc")
  message(STATUS "Installing: ${pc_file}")
  configure_file("${template}" "${pc_file}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc_file}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
