# SPDX-License-Identifier: LGPL-2.1-or-later
# Checks that a DLL needs only system DLLs (the C++ runtime is linked in), has its import
# library, and carries the product version in its version resource.
execute_process(COMMAND ${OBJDUMP} -p ${LIB} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read ${LIB}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${table}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
foreach(dll ${imports})
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32|setupapi|ws2_32|msvcrt|advapi32|user32|ntdll|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "${LIB} needs ${dll}, which is not a system DLL")
  endif()
endforeach()
if(NOT EXISTS ${IMPLIB})
  message(FATAL_ERROR "no import library ${IMPLIB}")
endif()
# The version resource holds its strings in UTF-16: look for the version's characters with a
# zero byte after each.
file(READ ${LIB} bytes HEX)
string(HEX "${VERSION}" version_hex)
string(REGEX REPLACE "(..)" "\\100" version_utf16 "${version_hex}")
string(FIND "${bytes}" "${version_utf16}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${LIB} carries no version ${VERSION}")
endif()
message(STATUS "${LIB}: imports ${imports}; version ${VERSION}")
