// SPDX-License-Identifier: LGPL-2.1-or-later
// Simulated boards under USB 2.0 timing, through the device library: what one board delivers
// stays within the bus's bulk limit and the frames it cannot hand over are counted as dropped;
// an idle simulator sleeps.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "boardsim/simulator.h"
#include "client/board.h"

namespace zep3d::boardsim {
namespace {

using namespace std::chrono_literals;
using client::Board;
using client::LibraryPool;

// 13 packets of 512 bytes every 125 µs.
constexpr double kBulkLimitBytesPerSecond = 13.0 * 512 * 8000;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::unique_ptr<Simulator> TimedBoards(unsigned count, uint32_t width, uint32_t height) {
    SimulatorOptions options;
    options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
    options.timing = TransferTiming::kUsb2;
    for (unsigned i = 0; i < count; ++i) {
        BoardConfig board;
        board.number = i + 1;
        board.width = width;
        board.height = height;
        board.fpsCentis = 1500;
        options.boards.push_back(board);
    }
    return std::make_unique<Simulator>(std::move(options));
}

TEST(UsbTiming, ABoardDeliversNoMoreThanTheBusCarriesAndCountsWhatItDrops) {
    auto simulator = TimedBoards(1, 2048, 1536);
    LibraryPool pool({&client::Slot1Library()});
    uint32_t result = 0;
    auto board = Board::Open(pool, {.boardNumber = 1}, result);
    ASSERT_NE(board, nullptr) << client::Describe(result);
    const client::Library& library = board->GetLibrary();
    const ZEP3D_MON_PARAM window{0, 0, 2048, 1536};
    ASSERT_EQ(library.MonStart(&window), ZEP3D_OK);

    std::vector<uint8_t> frame(2048 * 1536 * 2);
    uint64_t bytes = 0;
    uint64_t dropped = 0;
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 1500ms) {
        uint32_t state = 0;
        ASSERT_EQ(library.GetStatus2(&state), ZEP3D_OK);
        if (state != 2) continue;  // polls back to back, as the viewer does
        ZEP3D_FRAME_HEADER header{};
        ASSERT_EQ(library.MonGetHeader(&header), ZEP3D_OK);
        uint32_t got = 0;
        ASSERT_EQ(library.MonGetFrame(frame.data(), uint32_t(frame.size()), &got), ZEP3D_OK);
        bytes += got;
        dropped += header.Dropped;
        ++frames;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)library.MonStop();
    // Frames of 6 MiB at 15 per second are twice what the bus carries.
    ASSERT_GT(frames, 0);
    EXPECT_LE(double(bytes) / seconds, kBulkLimitBytesPerSecond);
    EXPECT_GT(dropped, 0u);
    std::printf("one board at 2048x1536: %.1f frames/s, %.1f MB/s, %llu dropped\n",
                frames / seconds, double(bytes) / seconds / 1e6, (unsigned long long)dropped);
}

TEST(UsbTiming, AnIdleTimedSimulatorSleeps) {
    auto simulator = TimedBoards(4, 640, 480);
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(ProcessCpuSeconds() - before, 0.25);  // generous: nothing should run at all
}

}  // namespace
}  // namespace zep3d::boardsim
