// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream of one open board as the module reads it: the host layer's frame source on
// the board's worker, each frame read straight into a buffer of the stream's own, failures
// turned into the module's exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/frame_source.h"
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
    Frame ReadFrame();
    std::shared_ptr<FrameBuffer> FreeBuffer(std::size_t capacity);
    // Inside work: throws what a failed step means.
    [[noreturn]] void Fail(const std::string& what, const client::SourceStep& step);
    // After a failure: stop within a short bound, without raising.
    void Abandon();

    std::shared_ptr<BoardSession> session_;
    client::FrameSource source_;
    std::optional<uint64_t> count_;
    std::optional<Milliseconds> timeout_;
    uint64_t delivered_ = 0;
    int32_t pictureType_ = ZEP3D_PICTURE_UYVY;
    bool running_ = false;
    std::vector<std::shared_ptr<FrameBuffer>> buffers_;
};

}  // namespace zep3d::python
