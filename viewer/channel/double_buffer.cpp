// CDoubleBuffer: the hand-off rules of a frame ring.
#include "channel/double_buffer.h"

CDoubleBuffer::CDoubleBuffer() { ResetRing(); }

CDoubleBuffer::~CDoubleBuffer() { ResetRing(); }

void CDoubleBuffer::ResetRing() {
    readIndex_.store(0, std::memory_order_relaxed);
    for (CFrameData& item : items_) {
        item.Clear();
    }
}

CFrameData* CDoubleBuffer::AcquireForWrite() {
    // Both states are read before the read index. When the reader frees an item it has advanced
    // the read index before its release store, so after seeing that item free (acquire) the
    // index read here is current. Reading the index first could pick the just-freed item while
    // the reader waits on the other one, and frames would come out of order.
    const bool free0 = items_[0].State() == 0;
    const bool free1 = items_[1].State() == 0;
    int chosen = -1;
    if (free0 && free1) {
        chosen = readIndex_.load(std::memory_order_relaxed);
    } else if (free0) {
        chosen = 0;
    } else if (free1) {
        chosen = 1;
    }
    if (chosen < 0) {
        return nullptr;
    }
    items_[chosen].MarkBusy();
    return &items_[chosen];
}

CFrameData* CDoubleBuffer::TakeForRead() {
    const int32_t index = readIndex_.load(std::memory_order_relaxed);
    CFrameData& item = items_[index];
    // Acquire: the frame bytes the writer stored before MarkReady are visible from here on.
    if ((item.State() & CFrameData::kReadyBit) == 0) {
        return nullptr;
    }
    // Ordered before the reader's later MarkFree (release), which the writer acquires.
    readIndex_.store(index ^ 1, std::memory_order_relaxed);
    return &item;
}
