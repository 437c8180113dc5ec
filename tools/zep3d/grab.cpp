// SPDX-License-Identifier: LGPL-2.1-or-later
// grab: monitored frames to files, or the stream's figures with --stats.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "errors.h"
#include "frame_stream.h"
#include "image_files.h"
#include "output.h"
#include "session.h"

namespace zep3d::tool {
namespace {

// Streams monitored frames from one board and either writes them to image files or only measures
// the stream. RunGrab checks the whole command line first, so a bad type, option or extension ends
// the run before a Session is made. With --stats it hands over to RunStats, which keeps only
// counters; otherwise one Frame object is refilled by each FrameStream::Next call and passed to
// WriteFrame. Both paths build the stream on the Session, so the Session is declared first and
// outlives it.
constexpr uint64_t kLargestCount = 100000;
constexpr double kLargestStatsSeconds = 3600;
constexpr double kDefaultStatsSeconds = 5;
// The picture type: as given, else the one the board's input mode gives (UYVY or UYVY-16). The
// layout (UYVY or YUY2) is the camera's and not kept on the board: --type names it.
int32_t PictureTypeOf(Session& session, std::optional<int32_t> given) {
    if (given) return *given;
    const std::optional<int32_t> type = session.GetBoardSession().ReadPictureType();
    if (!type) throw Interruption("reading the input mode: interrupted");
    return *type;
}

int RunStats(const Arguments& args, double seconds) {
    Session session(args);
    FrameStream stream(session);
    Frame frame;
    uint64_t frames = 0, bytes = 0, dropped = 0;
    uint32_t boardRate = 0;
    // The first frame may have waited since before the start: the clock starts after it.
    stream.Next(frame, 0);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    // The clock is checked only between frames, so the loop can overrun by one wait; the rates
    // therefore divide by the time measured afterwards, not by the seconds asked for.
    while (std::chrono::steady_clock::now() < end) {
        // The uncounted first frame took index 0, so the counted ones go on from 1.
        stream.Next(frame, frames + 1);
        ++frames;
        bytes += frame.Length();
        dropped += frame.dropped;
        boardRate = frame.frameRate100;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stream.Stop();
    std::printf("%s: %u x %u, %llu frames in %.2f s\n", session.Name().c_str(), frame.width,
                frame.height, static_cast<unsigned long long>(frames), elapsed);
    // The board's rate is that of the last frame, in hundredths: 2997 prints as 29.97, and %02u
    // keeps 3005 from becoming 30.5.
    std::printf("%.2f frames/s (the board reports %u.%02u), %.1f MB/s, %llu frames dropped\n",
                elapsed > 0 ? frames / elapsed : 0.0, boardRate / 100, boardRate % 100,
                elapsed > 0 ? bytes / elapsed / 1e6 : 0.0,
                static_cast<unsigned long long>(dropped));
    return kExitOk;
}

}  // namespace

int RunGrab(const Arguments& args) {
    ExpectOperands(args, 0, 0);
    const auto countText = args.Value("count");
    const uint32_t count = countText ? ParseNumber(*countText, "count", kLargestCount, 1) : 1;
    std::optional<int32_t> type;
    if (const auto text = args.Value("type")) {
        type = PictureTypeOfName(*text);
        if (!type)
            throw UsageError("unknown picture type '" + text->substr(0, 16) +
                             "' (uyvy, uyvy-16, yuy2, yuy2-16)");
    }
    if (args.Has("stats")) {
        // Tests countText, not count, because count is 1 both by default and for --count 1.
        if (args.Value("output") || countText)
            throw UsageError("grab --stats writes no files: no -o or --count");
        const auto secondsText = args.Value("seconds");
        const double seconds = secondsText
                                   ? ParseSeconds(*secondsText, "duration", kLargestStatsSeconds)
                                   : kDefaultStatsSeconds;
        return RunStats(args, seconds);
    }
    if (args.Value("seconds")) throw UsageError("--seconds goes with --stats");
    const auto output = args.Value("output");
    if (!output || output->empty()) throw UsageError("grab needs -o FILE (or --stats)");
    const std::filesystem::path path = *output;
    const ImageFormat format = FormatOfPath(path);

    Session session(args);
    const int32_t pictureType = PictureTypeOf(session, type);
    FrameStream stream(session);
    Frame frame;
    Progress progress("grab", count);
    for (uint32_t i = 0; i < count; ++i) {
        stream.Next(frame, i);
        // Only a single frame keeps the exact path; from two on, each name carries the index,
        // counted from 0.
        const std::filesystem::path target = count == 1 ? path : NumberedPath(path, i);
        // The span covers Length() bytes, not the buffer's whole size, so nothing beyond the frame
        // reaches the file.
        WriteFrame(target, format, std::span(frame.bytes.data(), frame.Length()),
                   static_cast<int>(frame.width), static_cast<int>(frame.height), pictureType);
        progress.Update(i + 1);
    }
    stream.Stop();
    // The size shown is the last frame's; count is at least 1, so frame has been filled.
    std::fprintf(stderr, "%u frame%s of %u x %u (%s) from %s\n", count, count == 1 ? "" : "s",
                 frame.width, frame.height, PictureTypeName(pictureType), session.Name().c_str());
    return kExitOk;
}

}  // namespace zep3d::tool
