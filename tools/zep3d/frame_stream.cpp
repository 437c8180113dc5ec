// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading the monitor stream.
#include "frame_stream.h"

#include "errors.h"

namespace zep3d::tool {

using client::SourceOutcome;
using client::SourceStep;

// Drives one board's monitor stream through the client's frame source and turns each outcome that
// is not a success into an exception with a readable message. The constructor starts the stream
// and keeps the picture size; Next then fetches one frame per call, and Stop ends the stream.
// running_ records whether a stream is left to end, so the destructor acts only when Stop was not
// reached.
FrameStream::FrameStream(Session& session)
    : session_(session),
      source_(session.GetBoardSession(), client::FrameSourcePolicy{}, session.Timeout()) {
    ZEP3D_STATUS status{};
    const SourceStep start = source_.Start(status);
    if (start.outcome == SourceOutcome::kNoPicture)
        throw Failure(session_.Name() + " sees no camera picture (is the camera powered?)");
    if (start.outcome == SourceOutcome::kInterrupted)
        throw Interruption("waiting for a camera picture: interrupted");
    if (!start.Ok()) {
        // A size in the status means a picture was seen, so the failure came later, in starting
        // the stream.
        const bool sawPicture = status.OrgSizeW > 0 && status.OrgSizeH > 0;
        Fail((sawPicture ? "starting the stream of " : "reading the status of ") + session_.Name(),
             start);
    }
    width_ = status.OrgSizeW;
    height_ = status.OrgSizeH;
    // Set last: a constructor that throws runs no destructor, and until here there is no stream to
    // end.
    running_ = true;
}

FrameStream::~FrameStream() {
    if (!running_ || Interrupted()) return;  // after Ctrl-C the next start restarts the stream
    // Its result is not reported: the command has failed already.
    source_.Abandon(session_.Timeout().value_or(client::kCloseBound));
}

// Interruption is sorted out first so that Ctrl-C is not reported as a board failure.
void FrameStream::Fail(const std::string& what, const SourceStep& step) {
    if (step.outcome == SourceOutcome::kInterrupted) throw Interruption(what + ": interrupted");
    session_.Fail(what, step.result, step.failure);
}

// The steps must run in this order: wait, header, then data, because the header gives the size of
// the read.
void FrameStream::Next(Frame& frame, uint64_t number) {
    const std::string what = "frame " + std::to_string(number) + " of " + session_.Name();
    const SourceStep ready = source_.WaitForFrame();
    if (ready.outcome == SourceOutcome::kNoFrame)
        throw Failure("waiting for " + what + ": no frame within the time-out");
    if (!ready.Ok()) Fail("waiting for " + what, ready);

    ZEP3D_FRAME_HEADER header{};
    const SourceStep head = source_.ReadHeader(header);
    if (head.outcome == SourceOutcome::kZeroSize || head.outcome == SourceOutcome::kImpossibleSize)
        throw Failure("reading the header of " + what + ": impossible frame size " +
                      std::to_string(header.MonSizeW) + " x " + std::to_string(header.MonSizeH));
    if (!head.Ok()) Fail("reading the header of " + what, head);
    frame.width = header.MonSizeW;
    frame.height = header.MonSizeH;
    frame.frameRate100 = header.FrameRate100;
    frame.dropped = header.Dropped;
    // Length uses the width and height just stored. The request can exceed it through rounding:
    // 100 x 50 pixels are 10000 bytes, rounded up to 10048.
    const uint64_t request = client::FrameRequest(frame.Length());
    frame.bytes.resize(request);
    uint32_t got = 0;
    const SourceStep read =
        source_.ReadFrame(frame.bytes.data(), static_cast<uint32_t>(request), got);
    if (read.outcome == SourceOutcome::kWrongLength)
        throw Failure("reading " + what + ": " + std::to_string(got) + " of " +
                      std::to_string(request) + " bytes arrived");
    if (!read.Ok()) Fail("reading " + what, read);
}

void FrameStream::Stop() {
    if (!running_) return;
    // Cleared before the call, so that if stopping fails and throws, the destructor does not try
    // to end the stream a second time.
    running_ = false;
    const SourceStep stop = source_.Stop();
    if (!stop.Ok()) Fail("stopping the stream of " + session_.Name(), stop);
}

}  // namespace zep3d::tool
