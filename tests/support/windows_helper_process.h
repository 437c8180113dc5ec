// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs the test program again as a helper process, for cases that need a second Windows
// process (CreateProcess, as a real second program would start).
#pragma once

#include <windows.h>

#include <string>

namespace zep3d::test {

// Runs this program with `arguments`; its exit code, or -1 when it could not run or did not
// end within 30 seconds (it is then ended).
inline int RunThisProgramWith(const std::string& arguments) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = std::string("\"") + self + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace zep3d::test
