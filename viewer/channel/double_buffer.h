// SPDX-License-Identifier: LGPL-2.1-or-later
// CDoubleBuffer: a lock-free ring of two frame stores from one worker to the render tick.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "viewer/channel/frame_data.h"

// Exactly two threads share a ring: the slot's worker (writer) and the user-interface thread
// (reader). No lock: each item's state word (free 0, busy, ready) hands it over. The writer
// touches an item only while it is busy; the reader only between TakeForRead and MarkFree.
// Frames come out in the order they went in and none is dropped: when both items are taken the
// writer gets none and waits.
class CDoubleBuffer {
public:
    CDoubleBuffer();
    virtual ~CDoubleBuffer();
    CDoubleBuffer(const CDoubleBuffer&) = delete;
    CDoubleBuffer& operator=(const CDoubleBuffer&) = delete;

    // Read index 0, both items cleared (free, no buffer). Only while no writer runs.
    void ResetRing();
    // Writer: the next free item, now busy; null when neither is free. Both free: the item at
    // the read index.
    CFrameData* AcquireForWrite();
    // Reader: the item at the read index if it is ready (it stays ready until the reader's
    // MarkFree), advancing the read index; otherwise null, without looking at the other item.
    CFrameData* TakeForRead();

    // 0 or 1: the item TakeForRead looks at next.
    int32_t ReadIndex() const { return static_cast<int32_t>(takes_.load() & 1); }
    CFrameData& Item(int index) { return items_[index & 1]; }

private:
    // Frames taken since the last reset; its low bit is the read index. Counting (rather than
    // flipping a bit) lets the writer notice any take that happened while it chose an item.
    std::atomic<uint32_t> takes_{0};
    std::array<CFrameData, 2> items_;
};
