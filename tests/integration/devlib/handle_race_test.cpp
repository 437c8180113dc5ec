// SPDX-License-Identifier: LGPL-2.1-or-later
// BusReset from another thread (a watchdog's) while this thread initialises, opens, closes and
// ends the library: the reset reaches a whole device record or finds none, never one being
// replaced. The sanitizer builds watch for the race.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "boardsim/simulator.h"
#include "zep3d.h"

namespace zep3d::lib::test {
namespace {

namespace fs = std::filesystem;
namespace sim = zep3d::boardsim;
using namespace std::chrono_literals;

TEST(HandleRace, BusResetsWhileTheRecordIsReplacedAreSafe) {
    char pattern[] = "/tmp/zep3d-race-XXXXXX";
    const fs::path scratch = ::mkdtemp(pattern);
    {
        sim::SimulatorOptions options;
        options.deviceDir = scratch / "devices";
        options.boards = {sim::BoardConfig{}};
        sim::Simulator simulator(std::move(options));
        ASSERT_EQ(setenv("ZEP3D_DEVICE_DIR", (scratch / "devices").c_str(), 1), 0);

        std::atomic<bool> done{false};
        std::thread resets([&] {
            while (!done.load()) {
                (void)ZEP3D1_BusReset();  // its result depends on the moment: not looked at
                std::this_thread::sleep_for(1ms);
            }
        });
        for (int round = 0; round < 40; ++round) {
            ZEP3D1_Init();
            uint32_t count = 0, ids[8] = {};
            if (ZEP3D1_EnumDevice(1, &count, ids) == ZEP3D_OK && count > 0) {
                ZEP3D1_DeviceSelect(ids[0]);
                if (ZEP3D1_Open(1) == ZEP3D_OK) ZEP3D1_Close(1);
            }
            ZEP3D1_DeviceRelease();
            ZEP3D1_End();
        }
        done.store(true);
        resets.join();

        // The library works on afterwards.
        ZEP3D1_Init();
        uint32_t count = 0, ids[8] = {};
        ASSERT_EQ(ZEP3D1_EnumDevice(1, &count, ids), ZEP3D_OK);
        ZEP3D1_DeviceSelect(ids[0]);
        ASSERT_EQ(ZEP3D1_Open(1), ZEP3D_OK);
        ZEP3D_STATUS status{};
        EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);
        ZEP3D1_Close(1);
        ZEP3D1_DeviceRelease();
        ZEP3D1_End();
    }
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace zep3d::lib::test
