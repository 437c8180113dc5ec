// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream of one open board as the module reads it: the host layer's frame source on
// the board's worker, each frame read straight into a buffer of the stream's own, failures
// turned into the module's exceptions. A stream reads each frame when asked (kOnRequest), or a
// reader thread of its own keeps reading while the program is busy: into a short queue it waits
// on when full (kQueued, the asyncio iterator), or into one slot whose frame the next one
// replaces (kNewest, the newest frame only).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "client/frame_source.h"
#include "python/board_session.h"
#include "python/frame.h"

namespace zep3d::python {

enum class StreamMode { kOnRequest, kQueued, kNewest };

class FrameStream {
public:
    // Waits for the camera's picture and starts the stream (on the board's worker), and the
    // reader thread in the modes that have one.
    FrameStream(std::shared_ptr<BoardSession> session, std::optional<uint64_t> count,
                std::optional<Milliseconds> timeout, StreamMode mode = StreamMode::kOnRequest);
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // The next frame; nothing when the count is reached (the stream is stopped then) or the
    // stream was closed meanwhile (from another thread). Raises zep3d errors; a FrameError
    // leaves the stream running, any other error stops it.
    std::optional<Frame> Next();
    // Stops the stream and fetches what the board still holds. Idempotent.
    void Close();
    bool Running() const { return running_; }

private:
    // On the worker or the reader (the board's turn held): the next frame into a buffer nobody
    // else holds.
    Frame ReadFrame();
    std::shared_ptr<FrameBuffer> FreeBuffer(std::size_t capacity);
    // Inside work: throws what a failed step means.
    [[noreturn]] void Fail(const std::string& what, const client::SourceStep& step);
    // After a failure: stop within a short bound, without raising.
    void Abandon();

    // The reader thread's loop, and what the caller's side does with it (GIL held).
    void ReaderLoop();
    std::optional<Frame> NextFromReader();
    // Ends the reader thread: its waits give up, a transfer under way finishes. No GIL needed.
    void StopReader();

    std::shared_ptr<BoardSession> session_;
    client::FrameSource source_;
    std::optional<uint64_t> count_;
    std::optional<Milliseconds> timeout_;
    StreamMode mode_;
    uint64_t delivered_ = 0;
    uint64_t read_ = 0;  // frames read, skipped ones included (the reader's own while it runs)
    int32_t pictureType_ = ZEP3D_PICTURE_UYVY;
    bool running_ = false;
    std::vector<std::shared_ptr<FrameBuffer>> buffers_;

    // Shared between the reader thread and the caller.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> ready_;         // kQueued: up to kQueueDepth; kNewest: at most one
    std::exception_ptr failure_;      // the reader's failure, raised by the next Next
    bool stopping_ = false;           // StopReader asked
    bool readerEnded_ = false;        // the reader left its loop (stop, or a fatal failure)
    bool readerFailed_ = false;       // ... and the stream was abandoned after a failure
    bool readerWorking_ = false;      // the reader holds the board's turn
    bool stopCancelled_ = false;      // StopReader cancelled the session for the reader
    std::mutex stopMutex_;  // one StopReader at a time
    std::thread reader_;
};

}  // namespace zep3d::python
