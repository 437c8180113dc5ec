// The monitor stream of one open board as the module reads it, over the host layer's read
// recipe: start over the whole picture, each frame waited for within the time-out and read
// straight into a buffer of the stream's own, stop and drain.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/monitor_stream.h"
#include "python/board_session.h"
#include "python/frame.h"

namespace zep3d::python {

class FrameStream {
public:
    // Waits for the camera's picture and starts the stream (on the board's worker).
    FrameStream(std::shared_ptr<BoardSession> session, std::optional<uint64_t> count,
                std::optional<Milliseconds> timeout);
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // The next frame; nothing when the count is reached (the stream is stopped then). Raises
    // zep3d errors; a FrameError leaves the stream running, any other error stops it.
    std::optional<Frame> Next();
    // Stops the stream and fetches what the board still holds. Idempotent.
    void Close();
    bool Running() const { return running_; }

private:
    // On the worker: the next frame into a buffer nobody else holds.
    Frame ReadFrame(const client::Library& library);
    std::shared_ptr<FrameBuffer> FreeBuffer(std::size_t capacity);
    // After a failure: stop within a short bound, without raising.
    void Abandon();

    std::shared_ptr<BoardSession> session_;
    client::MonitorStream stream_;
    std::optional<uint64_t> count_;
    std::optional<Milliseconds> timeout_;
    uint64_t delivered_ = 0;
    int32_t pictureType_ = ZEP3D_PICTURE_UYVY;
    bool running_ = false;
    std::vector<std::shared_ptr<FrameBuffer>> buffers_;
};

}  // namespace zep3d::python
