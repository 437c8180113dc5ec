// SPDX-License-Identifier: LGPL-2.1-or-later
// record: start a recording on the board, wait for a time or Ctrl-C, stop, fetch the recorded
// memory and write each rebuilt frame as a JPEG file of its own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "client/limits.h"
#include "client/recorded_frames.h"
#include "commands.h"
#include "errors.h"
#include "output.h"
#include "session.h"

namespace zep3d::tool {
namespace {

// Recorded memory: two banks; frames alternate between them.
constexpr uint64_t kRecordedMemory = 2 * client::kRecordSecondBank;
constexpr std::chrono::milliseconds kWaitStep{50};

}  // namespace

int RunRecord(const Arguments& args) {
    ExpectOperands(args, 0, 0);
    const auto output = args.Value("output");
    if (!output || output->empty())
        throw UsageError("record needs -o FILE.jpg (frames get numbered names)");
    const std::filesystem::path path = *output;
    const auto framesText = args.Value("frames");
    const uint32_t frameLimit =
        framesText ? ParseNumber(*framesText, "frame count", client::kLargestRecordedFrames) : 0;
    const auto secondsText = args.Value("seconds");
    const bool untilInterrupt = !secondsText;
    const double seconds =
        secondsText ? ParseSeconds(*secondsText, "duration", client::kLargestRecordSeconds)
                    : client::kLargestRecordSeconds;
    // Room for the whole recorded memory before the board is touched; calloc leaves the pages
    // untouched until the recording arrives (most of the 128 MiB never is).
    const std::unique_ptr<uint8_t, decltype(&std::free)> room(
        static_cast<uint8_t*>(std::calloc(1, kRecordedMemory)), &std::free);
    if (!room) throw std::bad_alloc();
    const std::span<uint8_t> memory(room.get(), kRecordedMemory);

    Session session(args);
    const client::Library& lib = session.GetLibrary();
    const uint32_t parameters[3] = {frameLimit, 0, 0};
    session.Check("starting a recording on " + session.Name(),
                  [&] { return lib.RecStart(parameters); });
    // The wait: Ctrl-C ends it as the normal way to stop, and is then forgotten.
    if (untilInterrupt)
        std::fprintf(stderr, "recording on %s; Ctrl-C stops\n", session.Name().c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!Interrupted() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(kWaitStep);
    ClearInterrupt();
    session.Check("stopping the recording on " + session.Name(), [&] { return lib.RecStop(); });
    ZEP3D_REC_HEADER header{};
    session.Check("reading the recording header of " + session.Name(),
                  [&] { return lib.RecGetHeader(&header); });
    const uint32_t indexSize = header.IndexSize;  // a packed field: copied first
    if (indexSize == 0) throw Failure(session.Name() + " recorded nothing");

    uint32_t got = 0;
    {
        Ticker ticker("fetching the recording");
        session.Check("fetching the recording of " + session.Name(), [&] {
            return lib.RecGetFrames(memory.data(), static_cast<uint32_t>(memory.size()), &got);
        });
    }
    const auto frames = client::RecordedFrames(memory);
    if (frames.empty()) throw Failure("the recording of " + session.Name() + " holds no frame");
    Progress progress("writing", frames.size());
    uint32_t written = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].empty())
            throw Failure("frame " + std::to_string(i) + " of the recording has no end marker");
        WriteBytesAtomically(NumberedPath(path, static_cast<uint32_t>(i)), frames[i]);
        progress.Update(++written);
    }
    std::fprintf(stderr, "%u recorded frame%s from %s written as %s\n", written,
                 written == 1 ? "" : "s", session.Name().c_str(),
                 NumberedPath(path, 0).string().c_str());
    return kExitOk;
}

}  // namespace zep3d::tool
