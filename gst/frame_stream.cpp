// The monitor stream of one open board.
#include "frame_stream.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zep3d::gst {
namespace {

using namespace std::chrono_literals;
using Clock = BoardWatch::Clock;

// Frame state of GetStatus2 that means a frame can be read.
constexpr uint32_t kFrameReady = 2;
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

}  // namespace

std::optional<std::chrono::milliseconds> FrameStream::CallBound() const {
    if (timeout_.count() == 0) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(timeout_);
}

Outcome FrameStream::Failed(const char* what, uint32_t result, bool timedOut,
                            std::string& message) const {
    if (watch_.cancelled()) return Outcome::kCancelled;  // the reset was ours, for a flush
    if (timedOut) {
        message = board_.name() + " stopped answering: no answer to " + what + " within " +
                  Seconds(timeout_);
    } else {
        message = board_.name() + ": " + what + " failed: " + client::describe(result);
    }
    return Outcome::kFailed;
}

Outcome FrameStream::Start(std::string& message) {
    const client::Library& library = board_.library();
    const auto deadline = Clock::now() + timeout_;
    ZEP3D_STATUS status{};
    for (;;) {
        status = {};
        auto call = watch_.Watch(CallBound());
        const uint32_t result = library.GetStatus(&status);
        if (result != ZEP3D_OK) return Failed("the status read", result, call.timedOut(), message);
        if (status.OrgSizeW > 0 && status.OrgSizeH > 0) break;
        if (timeout_.count() > 0 && Clock::now() >= deadline) {
            message = board_.name() + " sees no camera picture (waited " + Seconds(timeout_) +
                      "); is the camera connected and powered?";
            return Outcome::kFailed;
        }
        if (!watch_.Pause(kPicturePollPause)) return Outcome::kCancelled;
    }
    // The whole picture: the board's answer decides what it sends, the header tells.
    const ZEP3D_MON_PARAM window{0, 0, status.OrgSizeW, status.OrgSizeH};
    auto call = watch_.Watch(CallBound());
    const uint32_t result = library.MonStart(&window);
    if (result != ZEP3D_OK) {
        const bool timedOut = call.timedOut();
        (void)library.MonStop();  // the start failed already; a failed stop changes nothing
        return Failed("the stream start", result, timedOut, message);
    }
    lastReady_.reset();
    return Outcome::kOk;
}

void FrameStream::Stop() {
    const client::Library& library = board_.library();
    const auto bound = std::min<std::chrono::milliseconds>(
        kStopCallBound, timeout_.count() > 0 ? timeout_ : kStopCallBound);
    {
        auto call = watch_.Watch(bound);
        if (library.MonStop() != ZEP3D_OK) {
            (void)library.BusReset();  // best effort to unstick the board; nobody is told
            return;
        }
    }
    std::vector<uint8_t> scratch;
    for (int i = 0; i < kMaxDrainedFrames; ++i) {
        auto call = watch_.Watch(bound);
        uint32_t state = 0;
        if (library.GetStatus2(&state) != ZEP3D_OK || state != kFrameReady) return;
        ZEP3D_FRAME_HEADER header{};
        if (library.MonGetHeader(&header) != ZEP3D_OK) return;
        if (header.MonSizeW == 0 || header.MonSizeH == 0 || header.MonSizeW > kMaxFrameSide ||
            header.MonSizeH > kMaxFrameSide) {
            return;
        }
        scratch.resize(RequestBytes(header.MonSizeW, header.MonSizeH));
        uint32_t got = 0;
        // A drained frame is thrown away; a failure only ends the draining, after a port reset
        // that clears what is left of the frame.
        if (library.MonGetFrame(scratch.data(), static_cast<uint32_t>(scratch.size()), &got) !=
                ZEP3D_OK ||
            got != scratch.size()) {
            (void)library.BusReset();
            return;
        }
    }
}

Outcome FrameStream::WaitForFrame(std::string& message) {
    const client::Library& library = board_.library();
    const auto start = Clock::now();
    // No frame is due before most of an interval has passed since the last one.
    if (lastReady_ && interval_ > Clock::duration::zero()) {
        const auto quietUntil = *lastReady_ + std::chrono::duration_cast<Clock::duration>(
                                                  interval_ * kQuietShareOfInterval);
        if (quietUntil > start && !watch_.Pause(quietUntil - start)) return Outcome::kCancelled;
    }
    for (;;) {
        uint32_t state = 0;
        auto call = watch_.Watch(CallBound());
        const uint32_t result = library.GetStatus2(&state);
        if (result != ZEP3D_OK) {
            return Failed("the frame state read", result, call.timedOut(), message);
        }
        if (state == kFrameReady) {
            lastReady_ = Clock::now();
            return Outcome::kOk;
        }
        if (timeout_.count() > 0 && Clock::now() - start >= timeout_) {
            message = board_.name() + " sent no frame for " + Seconds(timeout_);
            return Outcome::kFailed;
        }
        if (!watch_.Pause(kFramePollPause)) return Outcome::kCancelled;
    }
}

Outcome FrameStream::ReadHeader(FrameHeader& header, std::string& message) {
    const client::Library& library = board_.library();
    ZEP3D_FRAME_HEADER words{};
    {
        auto call = watch_.Watch(CallBound());
        const uint32_t result = library.MonGetHeader(&words);
        if (result != ZEP3D_OK) {
            return Failed("the frame header read", result, call.timedOut(), message);
        }
    }
    if (words.MonSizeW == 0 || words.MonSizeH == 0) {
        // The stream is out of step: reset the port and clear the parameters, as the viewer
        // does. Both results are ignored; the dropped frame is what the caller reports.
        auto call = watch_.Watch(CallBound());
        (void)library.BusReset();
        ZEP3D_PARAM zeros{};
        (void)library.SetParam(&zeros);
        message = board_.name() + " sent a frame header of size " + std::to_string(words.MonSizeW) +
                  " x " + std::to_string(words.MonSizeH) +
                  "; the bus was reset and the frame dropped";
        return Outcome::kBadFrame;
    }
    if (words.MonSizeW > kMaxFrameSide || words.MonSizeH > kMaxFrameSide) {
        message = board_.name() + " announces a frame of " + std::to_string(words.MonSizeW) +
                  " x " + std::to_string(words.MonSizeH) + " pixels; at most " +
                  std::to_string(kMaxFrameSide) + " per side are supported";
        return Outcome::kFailed;
    }
    if (words.MonSizeW % 2 != 0) {
        message = board_.name() + " sends frames " + std::to_string(words.MonSizeW) +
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
    const client::Library& library = board_.library();
    uint32_t got = 0;
    uint32_t result = 0;
    bool timedOut = false;
    {
        auto call = watch_.Watch(CallBound());
        result = library.MonGetFrame(data, request, &got);
        timedOut = call.timedOut();
    }
    if (result != ZEP3D_OK || got != request) {
        // Bytes of this frame may still wait in the data pipe and would be read as the start of
        // the next one: reset the port to clear them. Its result changes nothing here.
        auto call = watch_.Watch(CallBound());
        (void)library.BusReset();
    }
    if (result != ZEP3D_OK) return Failed("the frame read", result, timedOut, message);
    if (got != request) {
        message = board_.name() + " sent " + std::to_string(got) + " bytes for a frame of " +
                  std::to_string(request) + "; the frame was dropped";
        return Outcome::kBadFrame;
    }
    return Outcome::kOk;
}

}  // namespace zep3d::gst
