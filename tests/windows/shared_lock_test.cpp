// SPDX-License-Identifier: LGPL-2.1-or-later
// The board table and the named lock across Windows processes, with the library over the
// scripted fake port: an open mark of one process is seen by another, and a process that dies
// holding the lock hands it on instead of blocking the others. Helper processes are this
// program started again with CreateProcess.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "devlib/src/shared_state.h"
#include "tests/support/fake_port/fake_port.h"
#include "tests/support/plain_checks.h"
#include "tests/support/windows_helper_process.h"
#include "zep3d.h"

namespace {

int RunHelper(const char* role) { return zep3d::test::RunThisProgramWith(role); }

// Opens board 1 in mode 1 over a fake board; the result of the open.
uint32_t OpenBoardOne() {
    zep3d::lib::test::fake::Install();
    ZEP3D1_Init();
    ZEP3D1_DeviceSelect(1u << 16);
    return ZEP3D1_Open(1);
}

int Helper(const std::string& role) {
    if (role == "expect-in-use") return OpenBoardOne() == ZEP3D_ERR_IN_USE ? 0 : 1;
    if (role == "expect-free") return OpenBoardOne() == ZEP3D_OK ? 0 : 1;
    if (role == "die-holding-lock") {
        zep3d::lib::LockNamed();
        ExitProcess(0);  // the lock is abandoned with this process
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return Helper(argv[1]);

    CHECK(zep3d::lib::NamedLockError() == 0);
    CHECK(OpenBoardOne() == ZEP3D_OK);
    CHECK(RunHelper("expect-in-use") == 0);  // the mark is in the shared table

    CHECK(RunHelper("die-holding-lock") == 0);
    // The dead helper's lock is handed on: closing takes it and does not block.
    CHECK(ZEP3D1_Close(1) == ZEP3D_OK);
    CHECK(RunHelper("expect-free") == 0);
    ZEP3D1_End();

    return zep3d::test::FinishChecks("shared table and named lock: all checks passed");
}
