// SPDX-License-Identifier: LGPL-2.1-or-later
// record: start a recording on the board, wait for a time or Ctrl-C, stop, fetch the recorded
// memory and write each rebuilt frame as a JPEG file of its own.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "client/limits.h"
#include "client/recording.h"
#include "commands.h"
#include "errors.h"
#include "output.h"
#include "session.h"

namespace zep3d::tool {
namespace {

// Throws the tool's error for a failed step of the recording.
void Check(Session& session, const client::RecordingOutcome& outcome) {
    if (outcome.Ok()) return;
    session.Fail(client::RecordingStepText(*outcome.failedStep, session.Name()),
                 outcome.call.result, outcome.call.failure);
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
        framesText ? ParseNumber(*framesText, "frame count", client::kLargestRecordedFrames) : 0;
    const auto secondsText = args.Value("seconds");
    const bool untilInterrupt = !secondsText;
    const double seconds =
        secondsText ? ParseSeconds(*secondsText, "duration", client::kLargestRecordSeconds)
                    : client::kLargestRecordSeconds;
    Session session(args);
    if (Interrupted()) throw Interruption("interrupted");
    client::Recording recording(session.GetBoardSession());  // its room before any board call
    Check(session, recording.Start(frameLimit));
    // The wait: Ctrl-C ends it as the normal way to stop, and is then forgotten.
    if (untilInterrupt)
        std::fprintf(stderr, "recording on %s; Ctrl-C stops\n", session.Name().c_str());
    (void)recording.Wait(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
    ClearInterrupt();
    Check(session, recording.Stop());
    if (recording.RecordedNothing()) throw Failure(session.Name() + " recorded nothing");
    {
        Ticker ticker("fetching the recording");
        Check(session, recording.Fetch());
    }
    const auto frames = recording.Files();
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
