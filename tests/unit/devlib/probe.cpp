// SPDX-License-Identifier: LGPL-2.1-or-later
// Loads the library (slot 1, fake board) in a process of its own and does one thing, so tests
// can check what processes share: devlib_probe open|hold|lock-and-hang|sequence|board-lock|who
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "devlib/src/board_lock.h"
#include "devlib/src/library_state.h"
#include "devlib/src/shared_state.h"
#include "tests/support/fake_port/fake_port.h"
#include "wire/board_owner.h"
#include "wire/board_protocol.h"
#include "zep3d.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string what = argv[1];
    auto bus = zep3d::lib::test::fake::Install();
    uint32_t lastSequence = 0;
    bus->onWrite = [&](zep3d::lib::test::fake::Bus& b, uint32_t,
                       const std::vector<uint8_t>& bytes) {
        lastSequence = zep3d::wire::LoadBe32(&bytes[4]);
        b.Queue(1, zep3d::lib::test::fake::ResponseBlock(1, {2}, 68));
    };
    ZEP3D1_Init();
    ZEP3D1_DeviceSelect(1u << 16);
    if (what == "board-lock") {  // takes a board's lock, says so, and keeps it until killed
        const uint32_t index = zep3d::lib::BoardLockIndex("probe board");
        std::printf("%u\n", zep3d::lib::LockBoard(index));
        std::fflush(stdout);
        pause();
        return 0;
    }
    if (what == "who") {  // who holds mode 1 of the board, learnt with the board open in mode 2
        std::printf("%08x\n", ZEP3D1_Open(2));
        const auto holder =
            zep3d::wire::FindHolder(zep3d::lib::Process().device->boardIdentity, 1);
        std::printf("%s\n", holder ? zep3d::wire::DescribeHolder(*holder).c_str() : "nobody");
        ZEP3D1_Close(2);
        return 0;
    }
    if (what == "lock-and-hang") {
        zep3d::lib::LockNamed();
        std::printf("locked\n");
        std::fflush(stdout);
        pause();
        return 0;
    }
    uint32_t result = ZEP3D1_Open(what == "sequence" ? 2 : 1);  // mode 2 beside a holder
    std::printf("%08x\n", result);
    if (what == "sequence") {
        uint32_t state = 0;
        ZEP3D1_GetStatus2(&state);
        std::printf("%u\n", lastSequence);
        ZEP3D1_Close(2);
    }
    std::fflush(stdout);
    if (what == "hold") {
        char line[16];
        (void)!fgets(line, sizeof line, stdin);  // until the test lets go
    }
    return 0;  // open and hold leave without Close on purpose
}
