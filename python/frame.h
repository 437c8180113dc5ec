// SPDX-License-Identifier: LGPL-2.1-or-later
// A monitored frame: its header's figures and its bytes, read straight into a buffer that lives
// as long as the frame or any array view of it (a stream reuses only buffers nobody holds).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "zep3d.h"

namespace zep3d::python {

// The bytes of one frame read (the frame rounded up to 64).
class FrameBuffer {
public:
    explicit FrameBuffer(std::size_t capacity)
        : bytes_(std::make_unique_for_overwrite<uint8_t[]>(capacity)), capacity_(capacity) {}
    uint8_t* data() { return bytes_.get(); }
    std::size_t Capacity() const { return capacity_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    std::size_t capacity_;
};

struct Frame {
    std::shared_ptr<FrameBuffer> buffer;
    ZEP3D_FRAME_HEADER header{};
    int32_t pictureType = ZEP3D_PICTURE_UYVY;
    uint64_t index = 0;      // its place among the frames the stream handed out, from 0
    uint64_t sequence = 0;   // its place among the frames the host read in the stream, from 0
    int64_t timestampNs = 0; // the monotonic clock when its read completed (CLOCK_MONOTONIC)
    uint64_t dropped = 0;    // frames lost before it: the board's, and those a stream skipped

    uint32_t Width() const { return header.MonSizeW; }
    uint32_t Height() const { return header.MonSizeH; }
    // width × height × 2: the frame's bytes (the buffer may hold a few more).
    std::size_t Length() const;
    std::span<const uint8_t> Bytes() const { return {buffer->data(), Length()}; }
};

}  // namespace zep3d::python
