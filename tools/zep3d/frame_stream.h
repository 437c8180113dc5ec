// The monitor stream of one board as the tool reads it: start with the whole picture, wait for
// each frame (bounded), read its header and its bytes, stop and drain.
#pragma once

#include <cstdint>
#include <vector>

#include "client/monitor_stream.h"
#include "session.h"

namespace zep3d::tool {

struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate100 = 0;   // the board's figure, frames per second × 100
    uint32_t dropped = 0;        // frames the board dropped before this one
    std::vector<uint8_t> bytes;  // width × height × 2, rounded up to 64 (the read's size)
    std::size_t Length() const { return client::FrameBytes(width, height); }
};

class FrameStream {
public:
    // Waits (bounded) for the board to see a camera picture, then starts the stream over it.
    explicit FrameStream(Session& session);
    // Stops a stream still running (a command that failed half way).
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // The next frame into `frame` (its buffer is reused); frame `number` names it in failures.
    void Next(Frame& frame, uint64_t number);
    // Stops the stream and fetches the frames the board still holds.
    void Stop();

private:
    Session& session_;
    const client::MonitorStream stream_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool running_ = false;
};

}  // namespace zep3d::tool
