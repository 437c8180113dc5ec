// Reading the monitor stream.
#include "frame_stream.h"

#include <chrono>
#include <thread>

#include "errors.h"

namespace zep3d::tool {
namespace {

using client::StreamOutcome;
using client::StreamStep;
using SteadyClock = std::chrono::steady_clock;

// The largest picture a board sends: 4096 lines of 4096 pixels.
constexpr uint32_t kLargestSide = 4096;
// Between two looks at the frame state; well below a frame time at any rate a board streams.
constexpr std::chrono::milliseconds kPollPause{1};
constexpr std::chrono::milliseconds kPicturePause{100};
// Frames the board may still hold after the stop.
constexpr int kLargestDrain = 4;

// Calls watched by the session's watchdog; a wait gives up at the session's time-out and ends
// at Ctrl-C with an Interruption.
class SessionControl final : public client::StreamControl {
public:
    SessionControl(Session& session, const char* interruptedWhat)
        : session_(session),
          interruptedWhat_(interruptedWhat),
          deadline_(session.Timeout() ? SteadyClock::now() + *session.Timeout()
                                      : SteadyClock::time_point::max()) {}

    uint32_t Call(const std::function<uint32_t()>& call, bool& timedOut) override {
        timedOut = false;  // the session's failure says why a call failed
        return session_.Watched(call);
    }
    bool GiveUp() override {
        if (SteadyClock::now() >= deadline_) return true;
        if (Interrupted()) throw Interruption(interruptedWhat_);
        return false;
    }

private:
    Session& session_;
    const char* interruptedWhat_;
    SteadyClock::time_point deadline_;
};

}  // namespace

FrameStream::FrameStream(Session& session)
    : session_(session),
      stream_(session.GetLibrary(), client::MonitorPolicy{kPicturePause, kPollPause}) {
    SessionControl control(session_, "waiting for a camera picture: interrupted");
    ZEP3D_STATUS status{};
    const StreamStep picture = stream_.AwaitPicture(status, control);
    if (picture.outcome == StreamOutcome::kGaveUp) {
        throw Failure(session_.Name() + " sees no camera picture (is the camera powered?)");
    }
    if (!picture.Ok()) session_.Fail("reading the status of " + session_.Name(), picture.result);
    width_ = status.OrgSizeW;
    height_ = status.OrgSizeH;
    const StreamStep start = stream_.Start(ZEP3D_MON_PARAM{0, 0, width_, height_}, control);
    if (!start.Ok()) session_.Fail("starting the stream of " + session_.Name(), start.result);
    running_ = true;
}

FrameStream::~FrameStream() {
    if (!running_) return;
    try {
        // Its result is not reported: the command has failed already. After Ctrl-C the call is
        // not made at all and the next start restarts the stream.
        (void)session_.Watched([&] { return session_.GetLibrary().MonStop(); });
    } catch (const std::exception&) {
    }
}

void FrameStream::Next(Frame& frame, uint64_t number) {
    const std::string what = "frame " + std::to_string(number) + " of " + session_.Name();
    SessionControl control(session_, "waiting for a frame: interrupted");
    const StreamStep ready = stream_.WaitForFrame(control);
    if (ready.outcome == StreamOutcome::kGaveUp) {
        throw Failure("waiting for " + what + ": no frame within the time-out");
    }
    if (!ready.Ok()) session_.Fail("waiting for " + what, ready.result);

    ZEP3D_FRAME_HEADER header{};
    const StreamStep head = stream_.ReadHeader(header, control);
    if (head.outcome == StreamOutcome::kFailed) {
        session_.Fail("reading the header of " + what, head.result);
    }
    if (!head.Ok() || header.MonSizeW > kLargestSide || header.MonSizeH > kLargestSide) {
        // A board out of step: the port reset brings it back for the next program.
        if (head.Ok()) (void)session_.Watched([&] { return session_.GetLibrary().BusReset(); });
        throw Failure("reading the header of " + what + ": impossible frame size " +
                      std::to_string(header.MonSizeW) + " x " + std::to_string(header.MonSizeH));
    }
    frame.width = header.MonSizeW;
    frame.height = header.MonSizeH;
    frame.frameRate100 = header.FrameRate100;
    frame.dropped = header.Dropped;
    const uint64_t request = client::FrameRequest(frame.Length());
    frame.bytes.resize(request);
    uint32_t got = 0;
    const StreamStep read =
        stream_.ReadFrame(frame.bytes.data(), static_cast<uint32_t>(request), got, control);
    if (read.outcome == StreamOutcome::kFailed) session_.Fail("reading " + what, read.result);
    if (!read.Ok()) {
        throw Failure("reading " + what + ": " + std::to_string(got) + " of " +
                      std::to_string(request) + " bytes arrived");
    }
}

void FrameStream::Stop() {
    if (!running_) return;
    running_ = false;
    SessionControl control(session_, "stopping the stream: interrupted");
    const StreamStep stop = stream_.Stop(control);
    if (!stop.Ok()) session_.Fail("stopping the stream of " + session_.Name(), stop.result);
    // Frames the board still holds are fetched and dropped, so the next program starts clean.
    (void)stream_.Drain(kLargestDrain, kLargestSide, control);
}

}  // namespace zep3d::tool
