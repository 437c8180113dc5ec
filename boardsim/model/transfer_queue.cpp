// SPDX-License-Identifier: LGPL-2.1-or-later
// Transfers of an in-pipe, read piecewise as the host's bulk reads ask for them.
#include "boardsim/model/transfer_queue.h"

#include <algorithm>
#include <cstdio>

namespace zep3d::boardsim {

// Queues transfers as lists of borrowed segments and hands them out in the pieces a reader asks
// for. Push adds up the length, and Read cuts from the front transfer, returning segments that
// point into the same buffers and share their owners. Read ignores stallAt, so
// ReadNeedsStalledBytes, which computes the same amount, has to be asked first.
Segment OwnedSegment(std::vector<uint8_t> bytes) {
    auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return Segment{owner, owner->data(), owner->size()};
}

void AppendFill(std::vector<Segment>& segments, size_t size) {
    // One block serves every call: 1.5 MiB of fill become segments of 1 MiB and 512 KiB over the
    // same bytes.
    static const auto block = std::make_shared<const std::vector<uint8_t>>(1u << 20, kStaleByte);
    while (size > 0) {
        size_t n = std::min(size, block->size());
        segments.push_back(Segment{block, block->data(), n});
        size -= n;
    }
}

void TransferQueue::Push(std::vector<Segment> segments, size_t stallAt) {
    Transfer t;
    t.stallAt = stallAt;
    for (const Segment& s : segments) t.length += s.size;
    t.segments = std::move(segments);
    queue_.push_back(std::move(t));
}

bool TransferQueue::ReadNeedsStalledBytes(size_t capacity) const {
    if (queue_.empty()) return false;
    const Transfer& t = queue_.front();
    size_t want = std::min(capacity, t.length - t.consumed);
    // With stallAt 512 in a 1024-byte transfer, a first read of 512 passes, while one of 513 needs
    // a byte past the point.
    return t.stallAt != SIZE_MAX && t.consumed + want > t.stallAt;
}

std::vector<Segment> TransferQueue::Read(size_t capacity, size_t& got) {
    got = 0;
    std::vector<Segment> out;
    if (queue_.empty() || capacity == 0) return out;
    Transfer& t = queue_.front();
    size_t want = std::min(capacity, t.length - t.consumed);
    size_t skip = t.consumed;
    for (const Segment& s : t.segments) {
        if (got == want) break;
        // With segments of 16 and 100 bytes and 20 consumed, the first is passed over and reading
        // starts 4 bytes into the second.
        if (skip >= s.size) {
            skip -= s.size;
            continue;
        }
        size_t n = std::min(s.size - skip, want - got);
        out.push_back(Segment{s.keep, s.data + skip, n});
        got += n;
        skip = 0;
    }
    t.consumed += got;
    // Also removes a zero-length transfer, where both are 0; a read of capacity 0 returned earlier
    // and leaves it queued.
    if (t.consumed == t.length) queue_.pop_front();
    return out;
}

std::string TransferQueue::Describe() const {
    std::string text = std::to_string(queue_.size()) + " transfers";
    char item[48];
    size_t listed = 0;
    for (const Transfer& t : queue_) {
        if (listed++ == 4) {
            text += " ...";
            break;
        }
        std::snprintf(item, sizeof item, "%s%zu (%zu read)", listed == 1 ? ": " : ", ", t.length,
                      t.consumed);
        text += item;
    }
    return text;
}

}  // namespace zep3d::boardsim
