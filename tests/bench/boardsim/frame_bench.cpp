// SPDX-License-Identifier: LGPL-2.1-or-later
// Speed of the frame path: rendering a 2048x1536 frame, and fetching it over the socket as the
// host does (MonGetFrame, then reads of 1 MiB).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "boardsim/simulator.h"
#include "tests/unit/boardsim/wire_client.h"

namespace zep3d::boardsim::test {
namespace {

// Times the two halves of the frame path apart. BM_RenderFrame calls the pattern directly in this
// process, while BM_FetchFrameOverSocket sets up a Simulator in a temporary folder and drives it
// through a WireClient. The fetch starts monitoring once; each iteration then polls, asks for a
// frame and reads it in chunks. A failed step marks the benchmark as skipped and leaves the loop.
void BM_RenderFrame(benchmark::State& state) {
    ColourBarPattern pattern;
    pattern.Prepare(FrameGeometry{2048, 1536, Window{0, 0, 2048, 1536}, PixelLayout::kUyvy});
    FrameImage frame;
    uint64_t index = 0;
    // Rendered once outside the loop, so whatever the first call costs extra is not timed.
    pattern.Render(index++, frame);
    for (auto _ : state) {
        pattern.Render(index++, frame);
        benchmark::DoNotOptimize(frame.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.bytes.size()));
}
BENCHMARK(BM_RenderFrame);

void BM_FetchFrameOverSocket(benchmark::State& state) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/boardsim-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::filesystem::path root = pattern;
    {
        SimulatorOptions options;
        options.deviceDir = root / "devices";
        BoardConfig config;
        config.width = 2048;
        config.height = 1536;
        config.fpsCentis = 100000;  // a frame is always due
        options.boards.push_back(config);
        Simulator sim(options);
        WireClient client(sim.EntryPath(0));
        client.Command(wire::kMonStart, {0, 0, 2048, 1536}, 64);
        const uint32_t frameSize = 2048 * 1536 * 2;
        int64_t bytes = 0;
        for (auto _ : state) {
            // As the host: poll the frame state until a frame waits.
            while (wire::LoadBe32(client.Command(wire::kGetStatus2, {}, 68).payload.data() + 64) !=
                   2) {
            }
            WireAnswer answer = client.Command(wire::kMonGetFrame, {}, 64);
            // The size is tested first so that the word at offset 8 is there to read.
            if (answer.payload.size() < 64 || wire::LoadBe32(answer.payload.data() + 8) != 1) {
                state.SkipWithError("no frame");
                break;
            }
            uint32_t got = 0;
            for (;;) {
                WireAnswer chunk = client.Read(3, 1u << 20);
                got += chunk.byteCount;
                // The frame is exactly six reads of 1 MiB, so a complete one ends with a seventh
                // read that brings nothing.
                if (!chunk.ok || chunk.byteCount < (1u << 20)) break;
            }
            if (got != frameSize) {
                state.SkipWithError("short frame");
                break;
            }
            bytes += got;
        }
        state.SetBytesProcessed(bytes);
    }
    // The inner block has ended, so client and simulator are gone before their folder is deleted.
    std::filesystem::remove_all(root);
}
// Much of an iteration is waiting on the socket, which this thread's CPU time would not show.
BENCHMARK(BM_FetchFrameOverSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zep3d::boardsim::test

BENCHMARK_MAIN();
