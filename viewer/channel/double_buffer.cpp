// SPDX-License-Identifier: LGPL-2.1-or-later
// CDoubleBuffer: the hand-off rules of a frame ring.
#include "viewer/channel/double_buffer.h"

CDoubleBuffer::CDoubleBuffer() { ResetRing(); }

CDoubleBuffer::~CDoubleBuffer() { ResetRing(); }

void CDoubleBuffer::ResetRing() {
    takes_.store(0, std::memory_order_relaxed);
    for (CFrameData& item : items_) {
        item.Clear();
    }
}

CFrameData* CDoubleBuffer::AcquireForWrite() {
    // The search starts at the read index, which the reader may advance meanwhile. A choice made
    // from a read index and item states that belong to different moments can put a frame where
    // the reader looks only later, out of order; so the choice counts only if no take happened
    // while it was made. Taking counts up (never back to an earlier value), and the reader's
    // count store comes before its release store of a free item, so a free item seen here with
    // acquire makes the take that preceded it visible to the second count load.
    for (;;) {
        const uint32_t takes = takes_.load(std::memory_order_acquire);
        const int start = static_cast<int>(takes & 1);
        int chosen = -1;
        if (items_[start].State() == 0) {
            chosen = start;
        } else if (items_[start ^ 1].State() == 0) {
            chosen = start ^ 1;
        }
        if (takes_.load(std::memory_order_acquire) != takes) {
            continue;  // the reader took a frame meanwhile; at most two takes can happen
        }
        if (chosen < 0) {
            return nullptr;
        }
        items_[chosen].MarkBusy();
        return &items_[chosen];
    }
}

CFrameData* CDoubleBuffer::TakeForRead() {
    const uint32_t takes = takes_.load(std::memory_order_relaxed);
    CFrameData& item = items_[takes & 1];
    // Acquire: the frame bytes the writer stored before MarkReady are visible from here on.
    if ((item.State() & CFrameData::kReadyBit) == 0) {
        return nullptr;
    }
    // Ordered before the reader's later MarkFree (release), which the writer acquires.
    takes_.store(takes + 1, std::memory_order_relaxed);
    return &item;
}
