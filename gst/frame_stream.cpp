// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream of one open board.
#include "frame_stream.h"

#include <algorithm>

namespace zep3d::gst {
namespace {

using namespace std::chrono_literals;
using client::SourceOutcome;
using client::SourceStep;

// After a frame, the next poll waits for this share of the frame interval.
constexpr double kQuietShareOfInterval = 0.75;
// Stop and drain never wait longer per call, whatever the time-out.
constexpr auto kStopCallBound = 2000ms;

// The stop bound is fixed here when the stream is made and does not follow SetTimeout, so a stop
// stays bounded even while the time-out is zero.
client::FrameSourcePolicy ElementPolicy() {
    client::FrameSourcePolicy policy;
    policy.drainFrames = 2;
    policy.stopBound = kStopCallBound;
    return policy;
}

std::string Seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

}  // namespace

// Keeps a reference, so the session must outlive the stream. The source begins without a time-out;
// Create calls SetTimeout before it calls Start.
FrameStream::FrameStream(client::BoardSession& session)
    : session_(session), source_(session, ElementPolicy(), std::nullopt) {}

void FrameStream::SetTimeout(std::chrono::seconds timeout) {
    timeout_ = timeout;
    source_.SetTimeout(timeout.count() > 0 ? std::optional<client::Milliseconds>(timeout)
                                           : std::nullopt);
}

Outcome FrameStream::Failed(const char* what, const SourceStep& step, std::string& message) const {
    // Comes before the failure kinds: a call cut short by a cancel is no board error, and the
    // message stays as it was.
    if (session_.Cancelled() || step.Interrupted()) return Outcome::kCancelled;  // for a flush
    if (step.failure == client::FailureKind::kTimedOut) {
        message = session_.Name() + " stopped answering: no answer to " + what + " within " +
                  Seconds(timeout_);
    } else {
        message = session_.Name() + ": " + what + " failed: " + client::Describe(step.result);
    }
    return Outcome::kFailed;
}

Outcome FrameStream::Start(std::string& message) {
    ZEP3D_STATUS status{};
    const SourceStep start = source_.Start(status);
    if (start.outcome == SourceOutcome::kNoPicture) {
        message = session_.Name() + " sees no camera picture (waited " + Seconds(timeout_) +
                  "); is the camera connected and powered?";
        return Outcome::kFailed;
    }
    if (!start.Ok()) {
        // The status began zeroed, so two non-zero sizes mean that it was read and a later step
        // failed. Only in that case is MonStop sent.
        const bool sawPicture = status.OrgSizeW > 0 && status.OrgSizeH > 0;
        if (!sawPicture) return Failed("the status read", start, message);
        // The start failed already; a failed stop changes nothing.
        (void)session_.Watched([&] { return session_.GetLibrary().MonStop(); }, kStopCallBound);
        return Failed("the stream start", start, message);
    }
    // Forgets the previous stream's frame time, so the first wait of this stream polls at once.
    lastReady_.reset();
    return Outcome::kOk;
}

void FrameStream::Stop() {
    (void)source_.Stop();  // a failed stop resets the port; nobody is told
}

Outcome FrameStream::WaitForFrame(std::string& message) {
    const auto start = Clock::now();
    // No frame is due before most of an interval has passed since the last one.
    if (lastReady_ && interval_ > Clock::duration::zero()) {
        // At 30 frames a second the interval is 33.3 ms, so polling resumes 25 ms after the last
        // ready time. If reading that frame took 10 ms, the pause is 15 ms.
        const auto quietUntil = *lastReady_ + std::chrono::duration_cast<Clock::duration>(
                                                  interval_ * kQuietShareOfInterval);
        if (quietUntil > start && !session_.Pause(quietUntil - start)) return Outcome::kCancelled;
    }
    const SourceStep step = source_.WaitForFrame();
    if (step.outcome == SourceOutcome::kNoFrame) {
        message = session_.Name() + " sent no frame for " + Seconds(timeout_);
        return Outcome::kFailed;
    }
    if (!step.Ok()) return Failed("the frame state read", step, message);
    // Taken before the header and the frame are read, so the time spent on them counts towards the
    // next quiet share.
    lastReady_ = Clock::now();
    return Outcome::kOk;
}

Outcome FrameStream::ReadHeader(FrameHeader& header, std::string& message) {
    ZEP3D_FRAME_HEADER words{};
    const SourceStep step = source_.ReadHeader(words);
    // kBadFrame lets Create warn and try again, up to its limit of bad frames in a row; the
    // kFailed returns below end the stream.
    if (step.outcome == SourceOutcome::kZeroSize) {
        message = session_.Name() + " sent a frame header of size " +
                  std::to_string(words.MonSizeW) + " x " + std::to_string(words.MonSizeH) +
                  "; the bus was reset and the frame dropped";
        return Outcome::kBadFrame;
    }
    if (step.outcome == SourceOutcome::kImpossibleSize) {
        message = session_.Name() + " announces a frame of " + std::to_string(words.MonSizeW) +
                  " x " + std::to_string(words.MonSizeH) + " pixels; at most " +
                  std::to_string(client::kLargestFrameSide) + " per side are supported";
        return Outcome::kFailed;
    }
    if (!step.Ok()) return Failed("the frame header read", step, message);
    // Two neighbouring pixels share one U and one V in four bytes, so a width of 641 would end in
    // half a group.
    if (words.MonSizeW % 2 != 0) {
        message = session_.Name() + " sends frames " + std::to_string(words.MonSizeW) +
                  " pixels wide; 4:2:2 frames need an even width (set an even cut window)";
        return Outcome::kFailed;
    }
    // Reached only when the checks above have passed; on the other returns the caller's header is
    // unchanged.
    header.width = words.MonSizeW;
    header.height = words.MonSizeH;
    // A value of 100000 (1000 frames a second) is still taken; 100001 becomes 0, the unknown rate.
    header.fpsCentis = words.FrameRate100 <= kMaxFpsCentis ? words.FrameRate100 : 0;
    header.dropped = words.Dropped;
    // 2500 gives 100.0 / 2500 = 0.04 s; in integers the division would give 0. A zero interval
    // turns off the pause in WaitForFrame.
    interval_ = header.fpsCentis > 0 ? std::chrono::duration<double>(100.0 / header.fpsCentis)
                                     : std::chrono::duration<double>::zero();
    return Outcome::kOk;
}

// The caller must provide room for the whole request, which is larger than the picture when
// rounding added bytes.
Outcome FrameStream::ReadFrame(uint8_t* data, uint32_t request, std::string& message) {
    uint32_t got = 0;
    const SourceStep step = source_.ReadFrame(data, request, got);
    if (step.outcome == SourceOutcome::kWrongLength) {
        message = session_.Name() + " sent " + std::to_string(got) + " bytes for a frame of " +
                  std::to_string(request) + "; the frame was dropped";
        return Outcome::kBadFrame;
    }
    if (!step.Ok()) return Failed("the frame read", step, message);
    return Outcome::kOk;
}

}  // namespace zep3d::gst
