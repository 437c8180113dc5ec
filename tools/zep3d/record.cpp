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

#include "commands.h"
#include "errors.h"
#include "output.h"
#include "session.h"

namespace zep3d::tool {
namespace {

constexpr uint64_t kLargestFrames = 16;
constexpr double kLargestSeconds = 86400;
// Recorded memory: two banks, the second from 64 MiB; frames alternate between them.
constexpr uint64_t kSecondBank = 64ull * 1024 * 1024;
constexpr uint64_t kRecordedMemory = 2 * kSecondBank;
// Each slot: a 64-byte header, then the frame's file; the header's word at 12 is the slot's
// data length; bit 7 of its first byte marks the last frame.
constexpr uint64_t kSlotHeader = 64;
constexpr uint64_t kSlotLengthOffset = 12;
constexpr uint8_t kLastFrameBit = 0x80;
constexpr uint32_t kEntryWordMask = 0x7FFFFFFF;
// A walk never takes more slots than fit the memory, whatever the bytes say.
constexpr uint32_t kLargestSlots = 4096;
constexpr std::chrono::milliseconds kWaitStep{50};

uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The JPEG file in a slot's data: up to and with its last end-of-image marker (the bytes after
// it in the slot are fill).
std::span<const uint8_t> JpegOfSlot(std::span<const uint8_t> data) {
    for (std::size_t end = data.size(); end >= 2; --end) {
        if (data[end - 2] == 0xFF && data[end - 1] == 0xD9) return data.first(end);
    }
    return {};
}

// The frames rebuilt in place by the library: even frames from offset 0, odd ones from the
// second bank, each slot right behind the previous one of its bank.
std::vector<std::span<const uint8_t>> FramesOf(std::span<const uint8_t> memory) {
    std::vector<std::span<const uint8_t>> frames;
    uint64_t next[2] = {0, kSecondBank};
    for (uint32_t k = 0; k < kLargestSlots; ++k) {
        uint64_t& offset = next[k % 2];
        if (offset + kSlotHeader > memory.size()) break;
        const uint8_t* slot = memory.data() + offset;
        const uint32_t length = LoadBe32(slot + kSlotLengthOffset);
        if ((LoadBe32(slot) & kEntryWordMask) == 0 || length == 0) break;
        if (length > memory.size() - offset - kSlotHeader) break;  // never trust more
        frames.push_back(JpegOfSlot(memory.subspan(offset + kSlotHeader, length)));
        offset += kSlotHeader + length;
        if (slot[0] & kLastFrameBit) break;
    }
    return frames;
}

}  // namespace

int RunRecord(const Arguments& args) {
    ExpectOperands(args, 0, 0);
    const auto output = args.Value("output");
    if (!output || output->empty())
        throw UsageError("record needs -o FILE.jpg (frames get numbered names)");
    const std::filesystem::path path = *output;
    const auto framesText = args.Value("frames");
    const uint32_t frameLimit =
        framesText ? ParseNumber(*framesText, "frame count", kLargestFrames) : 0;
    const auto secondsText = args.Value("seconds");
    const bool untilInterrupt = !secondsText;
    const double seconds =
        secondsText ? ParseSeconds(*secondsText, "duration", kLargestSeconds) : kLargestSeconds;
    // Room for the whole recorded memory before the board is touched; calloc leaves the pages
    // untouched until the recording arrives (most of the 128 MiB never is).
    const std::unique_ptr<uint8_t, decltype(&std::free)> room(
        static_cast<uint8_t*>(std::calloc(1, kRecordedMemory)), &std::free);
    if (!room) throw std::bad_alloc();
    const std::span<uint8_t> memory(room.get(), kRecordedMemory);

    Session session(args);
    const client::Library& lib = session.lib();
    const uint32_t parameters[3] = {frameLimit, 0, 0};
    session.Check("starting a recording on " + session.name(),
                  [&] { return lib.RecStart(parameters); });
    // The wait: Ctrl-C ends it as the normal way to stop, and is then forgotten.
    if (untilInterrupt)
        std::fprintf(stderr, "recording on %s; Ctrl-C stops\n", session.name().c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!Interrupted() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(kWaitStep);
    ClearInterrupt();
    session.Check("stopping the recording on " + session.name(), [&] { return lib.RecStop(); });
    ZEP3D_REC_HEADER header{};
    session.Check("reading the recording header of " + session.name(),
                  [&] { return lib.RecGetHeader(&header); });
    const uint32_t indexSize = header.IndexSize;  // a packed field: copied first
    if (indexSize == 0) throw Failure(session.name() + " recorded nothing");

    uint32_t got = 0;
    {
        Ticker ticker("fetching the recording");
        session.Check("fetching the recording of " + session.name(), [&] {
            return lib.RecGetFrames(memory.data(), static_cast<uint32_t>(memory.size()), &got);
        });
    }
    const auto frames = FramesOf(memory);
    if (frames.empty()) throw Failure("the recording of " + session.name() + " holds no frame");
    Progress progress("writing", frames.size());
    uint32_t written = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].empty())
            throw Failure("frame " + std::to_string(i) + " of the recording has no end marker");
        WriteBytesAtomically(NumberedPath(path, static_cast<uint32_t>(i)), frames[i]);
        progress.Update(++written);
    }
    std::fprintf(stderr, "%u recorded frame%s from %s written as %s\n", written,
                 written == 1 ? "" : "s", session.name().c_str(),
                 NumberedPath(path, 0).string().c_str());
    return kExitOk;
}

}  // namespace zep3d::tool
