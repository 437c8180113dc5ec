// Reading the monitor stream.
#include "python/frame_stream.h"

#include <pybind11/pybind11.h>

#include "python/errors.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;
using client::StreamOutcome;
using client::StreamStep;
using SteadyClock = std::chrono::steady_clock;

// The largest picture a board sends: 4096 lines of 4096 pixels.
constexpr uint32_t kLargestSide = 4096;
// Between two looks at the frame state; well below a frame time at any rate a board streams.
constexpr Milliseconds kPollPause{1};
constexpr Milliseconds kPicturePause{100};
// Frames the board may still hold after the stop.
constexpr int kLargestDrain = 4;
// Buffers kept for reuse; more are made while the program holds frames.
constexpr std::size_t kKeptBuffers = 4;
// The stop after a failed read gets this long (a stalled board would hold it).
constexpr Milliseconds kAbandonBound{200};

// Calls watched by the session; waits give up at the deadline or when Ctrl-C cancels.
class SessionControl final : public client::StreamControl {
public:
    SessionControl(BoardSession& session, std::optional<Milliseconds> limit)
        : session_(session),
          limit_(limit),
          deadline_(limit ? SteadyClock::now() + *limit : SteadyClock::time_point::max()) {}

    uint32_t Call(const std::function<uint32_t()>& call, bool& timedOut) override {
        timedOut = false;  // Fail says why a call failed
        return session_.Watched(call, limit_);
    }
    bool Pause(std::chrono::milliseconds pause) override { return session_.Pause(pause); }
    bool GiveUp() override {
        if (session_.Cancelled()) throw WorkCancelled{};
        return SteadyClock::now() >= deadline_;
    }

private:
    BoardSession& session_;
    std::optional<Milliseconds> limit_;
    SteadyClock::time_point deadline_;
};

[[noreturn]] void TimedOut(const std::string& what, std::optional<Milliseconds> limit) {
    throw BoardFailure(BoardFailure::Kind::kTimedOut,
                       what + ": nothing within the time-out (" +
                           std::to_string(limit ? limit->count() : 0) + " ms)",
                       ZEP3D_ERR_DEVICE | ETIMEDOUT);
}

}  // namespace

FrameStream::FrameStream(std::shared_ptr<BoardSession> session, std::optional<uint64_t> count,
                         std::optional<Milliseconds> timeout)
    : session_(std::move(session)),
      stream_(session_->GetBoard().GetLibrary(), client::MonitorPolicy{kPicturePause, kPollPause}),
      count_(count),
      timeout_(timeout) {
    if (session_->streaming)
        throw py::value_error("a stream of this board runs already: close it first");
    const std::string name = session_->GetBoard().Name();
    session_->Work([&](const client::Library& library) {
        pictureType_ = session_->PictureType(library);
        SessionControl control(*session_, timeout_);
        ZEP3D_STATUS status{};
        const StreamStep picture = stream_.AwaitPicture(status, control);
        if (picture.outcome == StreamOutcome::kGaveUp)
            TimedOut(name + " sees no camera picture (is the camera powered?)", timeout_);
        if (!picture.Ok()) session_->Fail("reading the status of " + name, picture.result);
        const ZEP3D_MON_PARAM window{0, 0, status.OrgSizeW, status.OrgSizeH};
        const StreamStep start = stream_.Start(window, control);
        if (!start.Ok()) session_->Fail("starting the stream of " + name, start.result);
    });
    running_ = true;
    session_->streaming = true;
}

FrameStream::~FrameStream() {
    if (!running_) return;
    // Dropped without close(): stop without raising (the GIL is held; the stop is bounded).
    try {
        Abandon();
    } catch (...) {
    }
}

std::shared_ptr<FrameBuffer> FrameStream::FreeBuffer(std::size_t capacity) {
    for (auto& buffer : buffers_) {
        // Held only here: no frame and no array view uses it any more.
        if (buffer.use_count() == 1 && buffer->Capacity() == capacity) return buffer;
    }
    auto buffer = std::make_shared<FrameBuffer>(capacity);
    if (buffers_.size() < kKeptBuffers) {
        buffers_.push_back(buffer);
    } else {
        for (auto& kept : buffers_) {
            if (kept.use_count() == 1) {
                kept = buffer;  // a buffer of another size nobody holds
                break;
            }
        }
    }
    return buffer;
}

Frame FrameStream::ReadFrame(const client::Library& library) {
    const std::string what =
        "frame " + std::to_string(delivered_) + " of " + session_->GetBoard().Name();
    SessionControl control(*session_, timeout_);
    const StreamStep ready = stream_.WaitForFrame(control);
    if (ready.outcome == StreamOutcome::kGaveUp) TimedOut("waiting for " + what, timeout_);
    if (!ready.Ok()) session_->Fail("waiting for " + what, ready.result);

    Frame frame;
    frame.pictureType = pictureType_;
    frame.index = delivered_;
    const StreamStep head = stream_.ReadHeader(frame.header, control);
    if (head.outcome == StreamOutcome::kFailed)
        session_->Fail("reading the header of " + what, head.result);
    if (!head.Ok() || frame.Width() > kLargestSide || frame.Height() > kLargestSide) {
        // A board out of step: the port reset brings it back for the next frame.
        if (head.Ok()) (void)session_->Watched([&] { return library.BusReset(); }, timeout_);
        throw BoardFailure(BoardFailure::Kind::kFrame,
                           "reading the header of " + what + ": impossible frame size " +
                               std::to_string(frame.Width()) + " x " +
                               std::to_string(frame.Height()),
                           ZEP3D_OK);
    }
    const uint64_t request = client::FrameRequest(frame.Length());
    frame.buffer = FreeBuffer(request);
    uint32_t got = 0;
    const StreamStep read =
        stream_.ReadFrame(frame.buffer->data(), static_cast<uint32_t>(request), got, control);
    if (read.outcome == StreamOutcome::kFailed) session_->Fail("reading " + what, read.result);
    if (!read.Ok()) {
        throw BoardFailure(BoardFailure::Kind::kFrame,
                           "reading " + what + ": " + std::to_string(got) + " of " +
                               std::to_string(request) + " bytes arrived",
                           ZEP3D_OK);
    }
    return frame;
}

std::optional<Frame> FrameStream::Next() {
    if (!running_) return std::nullopt;
    if (count_ && delivered_ >= *count_) {
        Close();
        return std::nullopt;
    }
    std::optional<Frame> frame;
    try {
        session_->Work([&](const client::Library& library) { frame = ReadFrame(library); });
    } catch (const BoardFailure& failure) {
        if (failure.kind != BoardFailure::Kind::kFrame) Abandon();
        throw;
    } catch (const py::error_already_set&) {
        // Ctrl-C: no call is made now; the next start restarts the board's stream.
        running_ = false;
        session_->streaming = false;
        throw;
    }
    ++delivered_;
    return frame;
}

void FrameStream::Close() {
    if (!running_) return;
    running_ = false;
    session_->streaming = false;
    if (session_->closed()) return;
    const std::string name = session_->GetBoard().Name();
    session_->Work([&](const client::Library&) {
        SessionControl control(*session_, timeout_);
        const StreamStep stop = stream_.Stop(control);
        if (!stop.Ok()) session_->Fail("stopping the stream of " + name, stop.result);
        // Frames the board still holds are fetched and dropped, so the next start is clean.
        (void)stream_.Drain(kLargestDrain, kLargestSide, control);
    });
}

void FrameStream::Abandon() {
    running_ = false;
    session_->streaming = false;
    if (session_->closed()) return;
    // Its result is not reported: the stream has failed already.
    const client::Library& library = session_->GetBoard().GetLibrary();
    py::gil_scoped_release release;
    client::ScopedCallWatch watch(library, kAbandonBound, kAbandonBound);
    (void)library.MonStop();
}

}  // namespace zep3d::python
