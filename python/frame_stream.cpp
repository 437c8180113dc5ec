// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading the monitor stream.
#include "python/frame_stream.h"

#include <pybind11/pybind11.h>

#include "python/errors.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;
using client::SourceOutcome;
using client::SourceStep;

// Buffers kept for reuse; more are made while the program holds frames.
constexpr std::size_t kKeptBuffers = 4;
// The stop after a failed read gets this long (a stalled board would hold it).
constexpr Milliseconds kAbandonBound{200};

// Reads one board's monitor stream, frame by frame, on the board's worker. The constructor waits
// for a picture and starts the source; each Next runs ReadFrame there, which waits, reads the
// header, picks a buffer and reads the bytes into it. The stream ends through Close, which reports
// a failed stop, or through Abandon, which ignores one. running_ and the session's streaming flag
// are set and cleared together, and the session's flag keeps a second stream off the same board.
[[noreturn]] void TimedOut(const std::string& what, std::optional<Milliseconds> limit) {
    throw BoardFailure(BoardFailure::Kind::kTimedOut,
                       what + ": nothing within the time-out (" +
                           std::to_string(limit ? limit->count() : 0) + " ms)",
                       ZEP3D_ERR_DEVICE | ETIMEDOUT);
}

[[noreturn]] void BadFrame(const std::string& text) {
    // No library call failed, hence ZEP3D_OK; the kind alone tells Next to keep the stream
    // running.
    throw BoardFailure(BoardFailure::Kind::kFrame, text, ZEP3D_OK);
}

}  // namespace

FrameStream::FrameStream(std::shared_ptr<BoardSession> session, std::optional<uint64_t> count,
                         std::optional<Milliseconds> timeout)
    : session_(std::move(session)),
      source_(session_->GetClientSession(), client::FrameSourcePolicy{}, timeout),
      count_(count),
      timeout_(timeout) {
    if (session_->streaming)
        throw py::value_error("a stream of this board runs already: close it first");
    const std::string name = session_->GetBoard().Name();
    session_->Work([&](const client::Library&) {
        pictureType_ = session_->PictureType();
        ZEP3D_STATUS status{};
        const SourceStep start = source_.Start(status);
        if (start.outcome == SourceOutcome::kNoPicture)
            TimedOut(name + " sees no camera picture (is the camera powered?)", timeout_);
        if (!start.Ok()) {
            // The status starts zeroed, so a width and height above 0 mean that it was read and
            // the failure came later, at the start itself.
            const bool sawPicture = status.OrgSizeW > 0 && status.OrgSizeH > 0;
            Fail((sawPicture ? "starting the stream of " : "reading the status of ") + name,
                 start);
        }
    });
    // Set only after the start succeeded: a constructor that throws runs no destructor, so an
    // earlier flag would stay set and block every later stream of the session.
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

// Looks for a kept buffer of exactly this capacity, else makes one. With four kept and all of them
// held by the program, a fifth is returned without being kept and is freed with its last holder.
// After a change of frame size, each call replaces at most one unheld buffer of the old size.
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

void FrameStream::Fail(const std::string& what, const SourceStep& step) {
    // WorkCancelled is not a BoardFailure, so it passes by Next's first handler; Ctrl-C reaches
    // Next as the Python error of its second one.
    if (step.outcome == SourceOutcome::kInterrupted) throw WorkCancelled{};
    session_->Fail(what, step.result, step.failure);
}

Frame FrameStream::ReadFrame() {
    const std::string what =
        "frame " + std::to_string(delivered_) + " of " + session_->GetBoard().Name();
    const SourceStep ready = source_.WaitForFrame();
    if (ready.outcome == SourceOutcome::kNoFrame) TimedOut("waiting for " + what, timeout_);
    if (!ready.Ok()) Fail("waiting for " + what, ready);

    Frame frame;
    frame.pictureType = pictureType_;
    frame.index = delivered_;
    const SourceStep head = source_.ReadHeader(frame.header);
    // The size is checked before it is used for the request, so a senseless header never decides
    // how much memory is allocated.
    if (head.outcome == SourceOutcome::kZeroSize || head.outcome == SourceOutcome::kImpossibleSize)
        BadFrame("reading the header of " + what + ": impossible frame size " +
                 std::to_string(frame.Width()) + " x " + std::to_string(frame.Height()));
    if (!head.Ok()) Fail("reading the header of " + what, head);
    // The request is the frame's length rounded up to 64: 100 x 50 pixels are 10000 bytes, so
    // 10048 are asked for.
    const uint64_t request = client::FrameRequest(frame.Length());
    frame.buffer = FreeBuffer(request);
    uint32_t got = 0;
    const SourceStep read =
        source_.ReadFrame(frame.buffer->data(), static_cast<uint32_t>(request), got);
    if (read.outcome == SourceOutcome::kWrongLength)
        BadFrame("reading " + what + ": " + std::to_string(got) + " of " +
                 std::to_string(request) + " bytes arrived");
    if (!read.Ok()) Fail("reading " + what, read);
    return frame;
}

std::optional<Frame> FrameStream::Next() {
    if (!running_) return std::nullopt;
    // The stop comes with the call after the last frame: for a count of 3, the fourth call closes
    // the stream and returns nothing. A count of 0 closes it at the first call.
    if (count_ && delivered_ >= *count_) {
        Close();
        return std::nullopt;
    }
    std::optional<Frame> frame;
    try {
        session_->Work([&](const client::Library&) { frame = ReadFrame(); });
    } catch (const BoardFailure& failure) {
        // A bad frame does not advance delivered_, so if frame 5 is bad the next good one gets
        // index 5.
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
    // Cleared before the stop, so a stop that raises still leaves the stream closed and a second
    // Close returns at once.
    running_ = false;
    session_->streaming = false;
    if (session_->closed()) return;
    const std::string name = session_->GetBoard().Name();
    session_->Work([&](const client::Library&) {
        const SourceStep stop = source_.Stop();
        if (!stop.Ok()) Fail("stopping the stream of " + name, stop);
    });
}

void FrameStream::Abandon() {
    // The flags change while the GIL is still held; it is released only for the stop, so other
    // Python threads run meanwhile. Callers must hold the GIL.
    running_ = false;
    session_->streaming = false;
    if (session_->closed()) return;
    py::gil_scoped_release release;
    source_.Abandon(kAbandonBound);
}

}  // namespace zep3d::python
