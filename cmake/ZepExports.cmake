# SPDX-License-Identifier: LGPL-2.1-or-later
# Per-slot export files made from one export list: the expanded names (what the export checks
# compare with), the Linux version script and the Windows module definition.
function(zep_slot_exports list slot out_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} entries REGEX "^[^#]")
  set(names "")
  set(map "{\n  global:\n")
  set(def "LIBRARY ZEP3D${slot}.dll\nEXPORTS\n")
  foreach(entry ${entries})
    string(STRIP "${entry}" entry)
    string(REPLACE "<n>" "${slot}" name "${entry}")
    string(APPEND names "${name}\n")
    string(APPEND map "    ${name};\n")
    string(APPEND def "  ${name}\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")
  # Written only when changed, so an unchanged list relinks nothing.
  file(CONFIGURE OUTPUT ${out_dir}/ZEP3D${slot}.exports CONTENT "${names}")
  file(CONFIGURE OUTPUT ${out_dir}/ZEP3D${slot}.map CONTENT "${map}")
  file(CONFIGURE OUTPUT ${out_dir}/ZEP3D${slot}.def CONTENT "${def}")
endfunction()
