// SPDX-License-Identifier: LGPL-2.1-or-later
// An in-pipe of the board: a queue of USB transfers whose bytes are borrowed from the buffers
// that made them (frame buffers, recording memory), so large transfers are never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zep3d::boardsim {

// A run of bytes kept alive by `keep` (any owner) while it is queued or being sent.
struct Segment {
    std::shared_ptr<const void> keep;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Wraps owned bytes in a segment.
Segment OwnedSegment(std::vector<uint8_t> bytes);
// `size` bytes of stale memory content (a fixed fill), as segments of a shared block.
void AppendFill(std::vector<Segment>& segments, size_t size);

inline constexpr uint8_t kStaleByte = 0xEE;

struct Transfer {
    std::vector<Segment> segments;
    size_t length = 0;          // sum of segment sizes; 0 is a zero-length transfer
    size_t consumed = 0;        // bytes already read by the host
    size_t stallAt = SIZE_MAX;  // a stalling board sends no bytes past this point
};

class TransferQueue {
public:
    void Push(std::vector<Segment> segments, size_t stallAt = SIZE_MAX);
    void PushZeroLength() { queue_.push_back(Transfer{}); }
    bool empty() const { return queue_.empty(); }
    size_t TransferCount() const { return queue_.size(); }
    void Clear() { queue_.clear(); }
    void ClearStallPoints() {
        for (Transfer& t : queue_) t.stallAt = SIZE_MAX;
    }
    // One bulk read of up to `capacity` bytes: what is left of the current transfer, at most
    // `capacity`; a zero-length transfer gives nothing and is gone. Empty queue: nothing.
    std::vector<Segment> Read(size_t capacity, size_t& got);
    // Whether a read of `capacity` bytes would have to wait for bytes past a stall point.
    bool ReadNeedsStalledBytes(size_t capacity) const;
    // "N transfers" and the first few as length (bytes already read), for diagnostics.
    std::string Describe() const;

private:
    std::deque<Transfer> queue_;
};

}  // namespace zep3d::boardsim
