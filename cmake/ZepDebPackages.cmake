# SPDX-License-Identifier: LGPL-2.1-or-later
# The Debian packages the project's CPack configuration makes: one per install component. A
# folder that installs a component of its own declares its package here, before packaging/
# writes the CPack configuration (for example a Python module:
#   zep_deb_package(python python3-zep3d python "Python module of the ZEP3D device library"
#     DESCRIPTION "..." DEPENDS "libzep3d3 (>= ${PROJECT_VERSION})")).
# Every package gets the copyright file and the changelog in its doc folder; its dependencies
# come from its own binaries (dpkg-shlibdeps) plus the DEPENDS given.
set(ZEP_RUNTIME_PACKAGE libzep3d3)  # the four builds; named after their soname version

# zep_deb_package(COMPONENT PACKAGE SECTION SUMMARY [DESCRIPTION TEXT] [DEPENDS DEP...]
#                 [RECOMMENDS DEP...])
# TEXT: paragraphs separated by an empty line; CPack indents it for the control file.
function(zep_deb_package component package section summary)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "DESCRIPTION" "DEPENDS;RECOMMENDS")
  set_property(GLOBAL APPEND PROPERTY ZEP_DEB_COMPONENTS ${component})
  set_property(GLOBAL PROPERTY ZEP_DEB_${component}_PACKAGE ${package})
  set_property(GLOBAL PROPERTY ZEP_DEB_${component}_SECTION ${section})
  set_property(GLOBAL PROPERTY ZEP_DEB_${component}_DESCRIPTION "${summary}\n${arg_DESCRIPTION}")
  string(JOIN ", " depends ${arg_DEPENDS})
  string(JOIN ", " recommends ${arg_RECOMMENDS})
  set_property(GLOBAL PROPERTY ZEP_DEB_${component}_DEPENDS "${depends}")
  set_property(GLOBAL PROPERTY ZEP_DEB_${component}_RECOMMENDS "${recommends}")
endfunction()
