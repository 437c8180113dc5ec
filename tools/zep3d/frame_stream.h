// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream of one board as the tool reads it: the host layer's frame source over the
// command's session, each step's failure told in the tool's words.
#pragma once

#include <cstdint>
#include <vector>

#include "client/frame_source.h"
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
    // Throws what a failed step means; `what` names the step in the failure line.
    [[noreturn]] void Fail(const std::string& what, const client::SourceStep& step);

    Session& session_;
    client::FrameSource source_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool running_ = false;
};

}  // namespace zep3d::tool
