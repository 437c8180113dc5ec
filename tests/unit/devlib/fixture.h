// SPDX-License-Identifier: LGPL-2.1-or-later
// A library with a scripted fake port and one open board, for the library's unit tests.
#pragma once

#include <gtest/gtest.h>

#include "devlib/src/library_state.h"
#include "devlib/src/shared_state.h"
#include "tests/support/fake_port/fake_port.h"
#include "wire/board_protocol.h"
#include "zep3d.h"

namespace zep3d::lib::test {

inline constexpr uint32_t kCommandOut = 0, kCommandIn = 1, kDataOut = 2, kDataIn = 3;

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = fake::Install();
        ResetProcess();
        ZEP3D1_Init();
    }
    void TearDown() override {
        ResetProcess();
        InstallDriverPort(nullptr);
    }

    // Opens board `board` in mode 1 and forgets the exchanges that took.
    void OpenBoard(uint32_t board = 1) {
        ZEP3D1_DeviceSelect(board << 16);
        ASSERT_EQ(ZEP3D1_Open(1), ZEP3D_OK);
        bus->log.clear();
    }

    // Queues an answer on the command-in pipe.
    void Answer(uint32_t status, const std::vector<uint32_t>& payload = {}, uint32_t length = 0) {
        bus->Queue(kCommandIn, fake::ResponseBlock(status, payload, length));
    }

    // The command blocks written on the command-out pipe, reassembled from their chunks.
    std::vector<std::vector<uint8_t>> CommandsSent() const {
        std::vector<std::vector<uint8_t>> blocks;
        std::vector<uint8_t> current;
        for (const auto& ex : bus->log) {
            if (ex.code != wire::driver::kBulkWrite || ex.pipe != kCommandOut) continue;
            current.insert(current.end(), ex.sent.begin(), ex.sent.end());
            uint32_t need = wire::RoundUp(64 + wire::LoadBe32(&current[12]), 64);
            if (current.size() >= need) blocks.push_back(std::move(current)), current.clear();
        }
        return blocks;
    }

    static void ResetProcess() {
        ZEP3D1_End();
        ProcessState& p = Process();
        p.resourceLock = p.transferLock = false;
        p.openCount = 0;
        p.selectedBoard = p.selectedPosition = 0;
        p.commandPipes = p.dataPipes = PipePair{};
        GetSharedTable() = SharedTable{};
    }

    std::shared_ptr<fake::Bus> bus;
};

}  // namespace zep3d::lib::test
