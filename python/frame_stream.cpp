// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading the monitor stream.
#include "python/frame_stream.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <utility>

#include "python/board_worker.h"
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
// Frames a queued stream's reader reads ahead of the program at most.
constexpr std::size_t kQueueDepth = 2;

// time.monotonic_ns()'s clock: the standard library's steady clock is CLOCK_MONOTONIC.
int64_t MonotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void TimedOut(const std::string& what, std::optional<Milliseconds> limit) {
    throw BoardFailure(BoardFailure::Kind::kTimedOut,
                       what + ": nothing within the time-out (" +
                           std::to_string(limit ? limit->count() : 0) + " ms)",
                       ZEP3D_ERR_DEVICE | ETIMEDOUT);
}

[[noreturn]] void BadFrame(const std::string& text) {
    throw BoardFailure(BoardFailure::Kind::kFrame, text, ZEP3D_OK);
}

}  // namespace

FrameStream::FrameStream(std::shared_ptr<BoardSession> session, std::optional<uint64_t> count,
                         std::optional<Milliseconds> timeout, StreamMode mode)
    : session_(std::move(session)),
      source_(session_->GetClientSession(), client::FrameSourcePolicy{}, timeout),
      count_(count),
      timeout_(timeout),
      mode_(mode) {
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
            const bool sawPicture = status.OrgSizeW > 0 && status.OrgSizeH > 0;
            Fail((sawPicture ? "starting the stream of " : "reading the status of ") + name,
                 start);
        }
    });
    running_ = true;
    session_->streaming = true;
    if (mode_ == StreamMode::kOnRequest) return;
    reader_ = std::thread([this] { ReaderLoop(); });
    session_->beforeClose = [this] { StopReader(); };
}

FrameStream::~FrameStream() {
    if (reader_.joinable()) {
        // Work of the board on another thread may wait for the GIL to hand back the turn the
        // reader waits for.
        if (PyGILState_Check()) {
            py::gil_scoped_release release;
            StopReader();
        } else {
            StopReader();
        }
    }
    session_->beforeClose = nullptr;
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

void FrameStream::Fail(const std::string& what, const SourceStep& step) {
    if (step.outcome == SourceOutcome::kInterrupted) throw WorkCancelled{};
    session_->Fail(what, step.result, step.failure);
}

Frame FrameStream::ReadFrame() {
    const std::string what =
        "frame " + std::to_string(read_) + " of " + session_->GetBoard().Name();
    const SourceStep ready = source_.WaitForFrame();
    if (ready.outcome == SourceOutcome::kNoFrame) TimedOut("waiting for " + what, timeout_);
    if (!ready.Ok()) Fail("waiting for " + what, ready);

    Frame frame;
    frame.pictureType = pictureType_;
    frame.index = delivered_;
    frame.sequence = read_++;  // a frame that fails to arrive leaves a gap
    const SourceStep head = source_.ReadHeader(frame.header);
    if (head.outcome == SourceOutcome::kZeroSize || head.outcome == SourceOutcome::kImpossibleSize)
        BadFrame("reading the header of " + what + ": impossible frame size " +
                 std::to_string(frame.Width()) + " x " + std::to_string(frame.Height()));
    if (!head.Ok()) Fail("reading the header of " + what, head);
    const uint64_t request = client::FrameRequest(frame.Length());
    frame.buffer = FreeBuffer(request);
    uint32_t got = 0;
    const SourceStep read =
        source_.ReadFrame(frame.buffer->data(), static_cast<uint32_t>(request), got);
    if (read.outcome == SourceOutcome::kWrongLength)
        BadFrame("reading " + what + ": " + std::to_string(got) + " of " +
                 std::to_string(request) + " bytes arrived");
    if (!read.Ok()) Fail("reading " + what, read);
    frame.timestampNs = MonotonicNanoseconds();
    frame.dropped = frame.header.Dropped;
    return frame;
}

std::optional<Frame> FrameStream::Next() {
    if (!running_) return std::nullopt;
    if (count_ && delivered_ >= *count_) {
        Close();
        return std::nullopt;
    }
    if (mode_ != StreamMode::kOnRequest) return NextFromReader();
    std::optional<Frame> frame;
    try {
        session_->Work([&](const client::Library&) { frame = ReadFrame(); });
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
    if (reader_.joinable()) {
        py::gil_scoped_release release;
        StopReader();
    }
    session_->beforeClose = nullptr;
    if (!running_) return;
    running_ = false;
    session_->streaming = false;
    if (session_->closed() || readerFailed_) return;  // a failed reader abandoned the stream
    const std::string name = session_->GetBoard().Name();
    session_->Work([&](const client::Library&) {
        const SourceStep stop = source_.Stop();
        if (!stop.Ok()) Fail("stopping the stream of " + name, stop);
    });
}

void FrameStream::Abandon() {
    running_ = false;
    session_->streaming = false;
    if (session_->closed()) return;
    py::gil_scoped_release release;
    source_.Abandon(kAbandonBound);
}

}  // namespace zep3d::python

namespace zep3d::python {

void FrameStream::ReaderLoop() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] {
                return stopping_ || mode_ == StreamMode::kNewest || ready_.size() < kQueueDepth;
            });
            if (stopping_) break;
        }
        std::optional<Frame> frame;
        std::exception_ptr failure;
        bool fatal = false;
        session_->WorkHere([&] {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                readerWorking_ = true;
            }
            try {
                frame = ReadFrame();
            } catch (const WorkCancelled&) {
                // StopReader cancelled the session.
            } catch (const BoardFailure& error) {
                failure = std::current_exception();
                fatal = error.kind != BoardFailure::Kind::kFrame;
            } catch (...) {
                failure = std::current_exception();
                fatal = true;
            }
            if (fatal) source_.Abandon(kAbandonBound);
            std::lock_guard lock(mutex_);
            readerWorking_ = false;
            // The cancel ends with the reader's work, before any other work of the board runs.
            if (std::exchange(stopCancelled_, false)) session_->GetClientSession().Resume();
        });
        std::lock_guard lock(mutex_);
        if (frame) {
            if (mode_ == StreamMode::kNewest && !ready_.empty()) {
                // The frame nobody took is replaced: it and what was lost before it count.
                frame->dropped += ready_.back().dropped + 1;
                ready_.clear();
            }
            ready_.push_back(std::move(*frame));
        }
        if (failure) failure_ = failure;
        if (fatal) readerFailed_ = true;
        changed_.notify_all();
        if (fatal || stopping_) break;
    }
    std::lock_guard lock(mutex_);
    readerEnded_ = true;
    changed_.notify_all();
}

std::optional<Frame> FrameStream::NextFromReader() {
    std::optional<Frame> frame;
    for (;;) {
        std::exception_ptr failure;
        bool ended = false;
        bool failed = false;
        {
            py::gil_scoped_release release;
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kSignalPoll,
                              [this] { return !ready_.empty() || failure_ || readerEnded_; });
            if (!ready_.empty()) {
                frame.emplace(std::move(ready_.front()));
                ready_.pop_front();
                changed_.notify_all();
            } else if (failure_) {
                failure = std::exchange(failure_, nullptr);
            } else {
                ended = readerEnded_;
            }
            failed = readerFailed_;
        }
        if (frame) break;
        if (failure) {
            if (failed) {
                running_ = false;
                session_->streaming = false;
            }
            std::rethrow_exception(failure);
        }
        if (ended) {
            // Closed meanwhile (the board or the stream, from another thread).
            if (failed) {
                running_ = false;
                session_->streaming = false;
            }
            return std::nullopt;
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    frame->index = delivered_++;
    return frame;
}

void FrameStream::StopReader() {
    // The board's close and the stream's may both stop the reader, from two threads.
    std::lock_guard stop(stopMutex_);
    if (!reader_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Waits give up at once and a transfer under way gets a short grace; the reader
        // resumes the session before it lets go of the board.
        if (readerWorking_ && !stopCancelled_) {
            session_->GetClientSession().Cancel();
            stopCancelled_ = true;
        }
        changed_.notify_all();
    }
    reader_.join();
}

}  // namespace zep3d::python
