// The monitor stream of one open board.
#include "frame_stream.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zep3d::gst {
namespace {

using namespace std::chrono_literals;
using client::StreamOutcome;
using client::StreamStep;
using Clock = BoardWatch::Clock;

// Pause between status reads while waiting for the camera's picture.
constexpr auto kPicturePollPause = 100ms;
// Pause between frame-state polls: short against a frame interval, long against a status
// exchange, so the wait neither adds latency nor spins.
constexpr auto kFramePollPause = 1ms;
// After a frame, the next poll waits for this share of the frame interval.
constexpr double kQuietShareOfInterval = 0.75;
// Stop and drain never wait longer per call, whatever the time-out.
constexpr auto kStopCallBound = 2000ms;
// Frames still held by the board that a stop fetches at most.
constexpr int kMaxDrainedFrames = 2;

std::string Seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

// Every call watched (bounded by `bound`, aborted by a cancel); pauses end at a cancel; a wait
// gives up once `timeout` has passed since it began (zero: never).
class WatchedControl final : public client::StreamControl {
public:
    WatchedControl(BoardWatch& watch, std::optional<std::chrono::milliseconds> bound,
                   std::chrono::seconds timeout)
        : watch_(watch), bound_(bound), timeout_(timeout), start_(Clock::now()) {}

    uint32_t Call(const std::function<uint32_t()>& call, bool& timedOut) override {
        auto watched = watch_.Watch(bound_);
        const uint32_t result = call();
        timedOut = watched.TimedOut();
        return result;
    }
    bool Pause(std::chrono::milliseconds pause) override { return watch_.Pause(pause); }
    bool GiveUp() override { return timeout_.count() > 0 && Clock::now() - start_ >= timeout_; }

private:
    BoardWatch& watch_;
    std::optional<std::chrono::milliseconds> bound_;
    std::chrono::seconds timeout_;
    Clock::time_point start_;
};

}  // namespace

FrameStream::FrameStream(client::Board& board, BoardWatch& watch)
    : board_(board),
      watch_(watch),
      stream_(board.GetLibrary(), client::MonitorPolicy{kPicturePollPause, kFramePollPause}) {}

std::optional<std::chrono::milliseconds> FrameStream::CallBound() const {
    if (timeout_.count() == 0) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(timeout_);
}

Outcome FrameStream::Failed(const char* what, const StreamStep& step, std::string& message) const {
    if (watch_.Cancelled() || step.outcome == StreamOutcome::kCancelled) {
        return Outcome::kCancelled;  // the reset was ours, for a flush
    }
    if (step.timedOut) {
        message = board_.Name() + " stopped answering: no answer to " + what + " within " +
                  Seconds(timeout_);
    } else {
        message = board_.Name() + ": " + what + " failed: " + client::Describe(step.result);
    }
    return Outcome::kFailed;
}

Outcome FrameStream::Start(std::string& message) {
    WatchedControl control(watch_, CallBound(), timeout_);
    ZEP3D_STATUS status{};
    const StreamStep picture = stream_.AwaitPicture(status, control);
    if (picture.outcome == StreamOutcome::kGaveUp) {
        message = board_.Name() + " sees no camera picture (waited " + Seconds(timeout_) +
                  "); is the camera connected and powered?";
        return Outcome::kFailed;
    }
    if (!picture.Ok()) return Failed("the status read", picture, message);
    // The whole picture: the board's answer decides what it sends, the header tells.
    const StreamStep start =
        stream_.Start(ZEP3D_MON_PARAM{0, 0, status.OrgSizeW, status.OrgSizeH}, control);
    if (!start.Ok()) {
        (void)board_.GetLibrary()
            .MonStop();  // the start failed already; a failed stop changes nothing
        return Failed("the stream start", start, message);
    }
    lastReady_.reset();
    return Outcome::kOk;
}

void FrameStream::Stop() {
    const auto bound = std::min<std::chrono::milliseconds>(
        kStopCallBound, timeout_.count() > 0 ? timeout_ : kStopCallBound);
    WatchedControl control(watch_, bound, std::chrono::seconds{0});
    if (!stream_.Stop(control).Ok()) return;  // the port was reset; nobody is told
    (void)stream_.Drain(kMaxDrainedFrames, kMaxFrameSide, control);
}

Outcome FrameStream::WaitForFrame(std::string& message) {
    const auto start = Clock::now();
    WatchedControl control(watch_, CallBound(), timeout_);  // the time-out counts from here
    // No frame is due before most of an interval has passed since the last one.
    if (lastReady_ && interval_ > Clock::duration::zero()) {
        const auto quietUntil = *lastReady_ + std::chrono::duration_cast<Clock::duration>(
                                                  interval_ * kQuietShareOfInterval);
        if (quietUntil > start && !watch_.Pause(quietUntil - start)) return Outcome::kCancelled;
    }
    const StreamStep step = stream_.WaitForFrame(control);
    if (step.outcome == StreamOutcome::kGaveUp) {
        message = board_.Name() + " sent no frame for " + Seconds(timeout_);
        return Outcome::kFailed;
    }
    if (!step.Ok()) return Failed("the frame state read", step, message);
    lastReady_ = Clock::now();
    return Outcome::kOk;
}

Outcome FrameStream::ReadHeader(FrameHeader& header, std::string& message) {
    WatchedControl control(watch_, CallBound(), timeout_);
    ZEP3D_FRAME_HEADER words{};
    const StreamStep step = stream_.ReadHeader(words, control);
    if (step.outcome == StreamOutcome::kZeroSize) {
        message = board_.Name() + " sent a frame header of size " + std::to_string(words.MonSizeW) +
                  " x " + std::to_string(words.MonSizeH) +
                  "; the bus was reset and the frame dropped";
        return Outcome::kBadFrame;
    }
    if (!step.Ok()) return Failed("the frame header read", step, message);
    if (words.MonSizeW > kMaxFrameSide || words.MonSizeH > kMaxFrameSide) {
        message = board_.Name() + " announces a frame of " + std::to_string(words.MonSizeW) +
                  " x " + std::to_string(words.MonSizeH) + " pixels; at most " +
                  std::to_string(kMaxFrameSide) + " per side are supported";
        return Outcome::kFailed;
    }
    if (words.MonSizeW % 2 != 0) {
        message = board_.Name() + " sends frames " + std::to_string(words.MonSizeW) +
                  " pixels wide; 4:2:2 frames need an even width (set an even cut window)";
        return Outcome::kFailed;
    }
    header.width = words.MonSizeW;
    header.height = words.MonSizeH;
    header.fpsCentis = words.FrameRate100 <= kMaxFpsCentis ? words.FrameRate100 : 0;
    header.dropped = words.Dropped;
    interval_ = header.fpsCentis > 0 ? std::chrono::duration<double>(100.0 / header.fpsCentis)
                                     : std::chrono::duration<double>::zero();
    return Outcome::kOk;
}

Outcome FrameStream::ReadFrame(uint8_t* data, uint32_t request, std::string& message) {
    WatchedControl control(watch_, CallBound(), timeout_);
    uint32_t got = 0;
    const StreamStep step = stream_.ReadFrame(data, request, got, control);
    if (step.outcome == StreamOutcome::kWrongLength) {
        message = board_.Name() + " sent " + std::to_string(got) + " bytes for a frame of " +
                  std::to_string(request) + "; the frame was dropped";
        return Outcome::kBadFrame;
    }
    if (!step.Ok()) return Failed("the frame read", step, message);
    return Outcome::kOk;
}

}  // namespace zep3d::gst
