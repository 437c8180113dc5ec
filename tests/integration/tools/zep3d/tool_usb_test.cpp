// SPDX-License-Identifier: LGPL-2.1-or-later
// The zep3d program beside a board that this process holds open over the USB binding: a
// claimed interface answers nobody else, not even a probe, yet the program lists the board with
// its number and holder and refuses an open at once, naming the holder. The board is a
// simulated one on an emulated USB bus (umockdev's test bed, which the program run from here
// shares through its environment).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "boardsim/simulator.h"
#include "client/board.h"
#include "tests/support/usb_emulation/emulated_usb_bus.h"
#include "tool_runner.h"
#include "wire/driver_codes.h"

namespace zep3d::tool::test {
namespace {

namespace sim = zep3d::boardsim;
using Clock = std::chrono::steady_clock;

// Runs jq's test `filter` on `json`: true when it holds.
bool Json(const std::string& json, const std::string& filter) {
    const std::string file =
        (std::filesystem::path(std::getenv("ZEP3D_DEVICE_DIR")).parent_path() /
         "tool-usb-doc.json")
            .string();
    std::ofstream(file) << json;
    return RunProgram("jq", {"-e", filter, file}).status == 0;
}

TEST(ZepToolOverUsb, AClaimedBoardIsListedWithItsHolderAndRefusedAtOnce) {
    if (!zep3d::test::usbemu::EmulatedUsbBus::Available())
        GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
    sim::SimulatorOptions options;
    options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
    sim::BoardConfig first, second;
    first.number = 3;
    second.number = 4;
    options.boards = {first, second};
    sim::Simulator simulator(std::move(options));
    std::optional<zep3d::test::usbemu::EmulatedUsbBus> usb(std::in_place);
    for (unsigned position : {0u, 1u})
        usb->AddBoard(simulator.GetBoard(position), wire::driver::InterfaceClass::kPrimary);
    setenv("ZEP3D_DEVICE_DIR", usb->DeviceDirectory().c_str(), 1);

    client::LibraryPool pool({&client::Slot1Library()});
    uint32_t result = 0;
    auto held = client::Board::Open(pool, {.boardNumber = 4}, result);
    ASSERT_NE(held, nullptr) << client::Describe(result);
    const std::string holder = "tool_usb_test (pid " + std::to_string(getpid()) + ")";

    // Listed with its number (which the listing learns from the holder) and the holder, three
    // times alike; the free board beside it is listed as usual.
    for (int listing = 0; listing < 3; ++listing) {
        const RunResult list = RunTool({"list", "--json"});
        ASSERT_EQ(list.status, 0) << list.err;
        EXPECT_TRUE(Json(list.out, R"(map(.board) == [3, 4] and map(.open_elsewhere) == [false, true]
            and .[0].holder == null and .[1].holder == ")" + holder + "\""))
            << list.out;
    }
    // Refused at once, naming the holder; the other board opens.
    const auto started = Clock::now();
    const RunResult refused = RunTool({"info", "--board", "4"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "zep3d info: opening board 4: in use by " + holder + "\n");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(RunTool({"info", "--board", "3"}).status, 0);
    // The holder's own exchanges went on undisturbed; once it lets go, the board opens.
    ZEP3D_STATUS status{};
    EXPECT_EQ(held->GetLibrary().GetStatus(&status), ZEP3D_OK);
    EXPECT_EQ(status.BoardNo, 4u);
    held.reset();
    const RunResult info = RunTool({"info", "--board", "4", "--json"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Json(info.out, ".board == 4")) << info.out;
    usb.reset();  // before the boards it serves
}

}  // namespace
}  // namespace zep3d::tool::test
