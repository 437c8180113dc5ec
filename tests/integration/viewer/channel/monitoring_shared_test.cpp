// SPDX-License-Identifier: LGPL-2.1-or-later
// The viewer's monitoring of four boards while other programs ask about them: the tool reads a
// sensor register of each board in turn and a Python script lists the boards. The viewer's
// streams keep their rate; every listing is whole; the tool gets its answer, or is refused at
// once naming the viewer (which holds the boards in the mode the tool opens), nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boardsim/simulator.h"
#include "tests/support/message_sink/recording_message_sink.h"
#include "viewer/channel/channel_controller.h"
#include "viewer/channel/monitoring_session.h"

namespace zep3d::viewer::test {
namespace {

namespace sim = zep3d::boardsim;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBoards = 4;
constexpr auto kAsking = 6s;

std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    status = pipe != nullptr ? pclose(pipe) : -1;
    return output;
}

std::string ThisProgram() {
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    return name;
}

TEST(MonitoringShared, OtherProgramsAskWhileTheViewerMonitorsFourBoards) {
    sim::SimulatorOptions options;
    options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
    options.timing = sim::TransferTiming::kUsb2;
    for (int n = 1; n <= kBoards; ++n) {
        sim::BoardConfig board;
        board.number = uint32_t(n);
        board.width = 320;
        board.height = 240;
        options.boards.push_back(board);
    }
    sim::Simulator simulator(std::move(options));

    RecordingMessageSink sink;
    std::array<std::unique_ptr<ChannelController>, kSlotCount> controllers;
    std::array<ChannelController*, kSlotCount> pointers{};
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        controllers[slot - 1] = std::make_unique<ChannelController>(BindingOfSlot(slot), sink,
                                                                    SystemSleeper::Instance());
        controllers[slot - 1]->SetBoardNo(uint32_t(slot));
        controllers[slot - 1]->SetPresent(slot <= kBoards);
        pointers[slot - 1] = controllers[slot - 1].get();
    }
    MonitoringSession session(pointers, SystemSleeper::Instance());
    SessionSettings settings;
    settings.cutWidth = 320;
    settings.cutHeight = 240;
    ASSERT_EQ(session.Start(settings), MonitoringSession::StartResult::kStarted);

    // The viewer's display takes every frame while the others ask.
    std::atomic<bool> asking{true};
    std::array<std::atomic<int>, kBoards> frames{};
    std::thread display([&] {
        while (asking) {
            for (int slot = 1; slot <= kBoards; ++slot) {
                if (CFrameData* frame = session.TakeFrame(slot)) {
                    ++frames[slot - 1];
                    session.GiveBack(*frame);
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    });

    // The viewer has been monitoring a moment when the others start asking.
    std::this_thread::sleep_for(1s);
    std::array<int, kBoards> before{};
    for (int k = 0; k < kBoards; ++k) before[k] = frames[k];
    const std::string inUse =
        "in use by " + ThisProgram() + " (pid " + std::to_string(getpid()) + ")";
    std::vector<std::string> wrong;
    int answered = 0, refused = 0, listings = 0;
    const auto started = Clock::now();
    for (int round = 0; Clock::now() - started < kAsking; ++round) {
        const int board = round % kBoards + 1;
        int status = 0;
        const auto asked = Clock::now();
        const std::string read =
            RunCommand(std::string(ZEP3D_TOOL_PROGRAM) + " i2c get 0x3c 0x3008 --board " +
                           std::to_string(board),
                       status);
        // Refused at once: the run of the tool, its start included, within two seconds on a busy
        // machine.
        const bool prompt = Clock::now() - asked < 2s;
        if (status == 0) {
            ++answered;
        } else if (read ==
                       "zep3d i2c: opening board " + std::to_string(board) + ": " + inUse + "\n" &&
                   prompt) {
            ++refused;
        } else {
            wrong.push_back("i2c get, " +
                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               Clock::now() - asked)
                                               .count()) +
                            " ms: " + read);
        }
        const std::string listed =
            RunCommand("PYTHONPATH=" ZEP3D_PYTHON_DIR
                       " /usr/bin/python3 -c 'import zep3d; "
                       "print(sorted(b.number for b in zep3d.list_boards()))'",
                       status);
        ++listings;
        if (status != 0 || listed != "[1, 2, 3, 4]\n") wrong.push_back("list_boards: " + listed);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::array<int, kBoards> after{};
    for (int k = 0; k < kBoards; ++k) after[k] = frames[k];
    asking = false;
    display.join();
    (void)session.Stop();

    std::printf(
        "in %.1f s: %d register reads answered, %d refused in use, %d listings; frames "
        "per second %.1f %.1f %.1f %.1f\n",
        seconds, answered, refused, listings, (after[0] - before[0]) / seconds,
        (after[1] - before[1]) / seconds, (after[2] - before[2]) / seconds,
        (after[3] - before[3]) / seconds);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << ": " << wrong.front();
    EXPECT_GE(listings, 2);
    for (int slot = 1; slot <= kBoards; ++slot) {
        // The boards stream at 30 frames/s. On two cores the viewer shares the processor with
        // the programs started meanwhile (a Python interpreter loading numpy each time), so
        // the bound leaves room for that; frames lost to crossed answers would fail the stream
        // altogether (the table in the host layer's tests counts them exactly).
        EXPECT_GE((after[slot - 1] - before[slot - 1]) / seconds, 30 * 0.85) << "board " << slot;
    }
}

}  // namespace
}  // namespace zep3d::viewer::test
