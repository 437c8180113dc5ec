// SPDX-License-Identifier: LGPL-2.1-or-later
// Frame stores and frame rings: allocation rules and the state-word hand-off on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "viewer/channel/double_buffer.h"

namespace {

// Checks what each operation on a frame store resets or keeps, and how a two-item ring passes
// frames from writer to reader. A writer acquires a free item, which makes it busy, fills it and
// marks it ready; the reader takes it at the read index and marks it free when done. Everything
// runs on one thread, so the tests fix the order of states and not the behaviour under contention.
// This helper builds the header that the store tests look for afterwards.
FrameHeaderArea HeaderOfSize(uint32_t width, uint32_t height) {
    FrameHeaderArea header{};
    std::memcpy(header.data() + 6 * 4, &width, 4);
    std::memcpy(header.data() + 7 * 4, &height, 4);
    // A mark far behind the size words, which shows whether the rest of the header was kept or
    // cleared as well.
    header[511] = 0x77;
    return header;
}

bool AllZero(const uint8_t* bytes, int32_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

TEST(FrameData, AllocationsAreZeroFilledAndOwnCapacity) {
    CFrameData store;
    EXPECT_EQ(store.Buffer(), nullptr);
    ASSERT_EQ(store.Allocate(4096), 1);
    EXPECT_EQ(store.Capacity(), 4096);
    EXPECT_TRUE(AllZero(store.Buffer(), 4096));
    // Fills the old buffer with ones first, so zeros after Reallocate prove that the old content
    // is not carried over.
    std::fill_n(store.Buffer(), 4096, 0xFF);
    ASSERT_EQ(store.Reallocate(8192), 1);
    EXPECT_EQ(store.Capacity(), 8192);
    EXPECT_TRUE(AllZero(store.Buffer(), 8192));
}

TEST(FrameData, AllocateResetsEverythingButTheFrameLength) {
    CFrameData store;
    store.SetHeader(HeaderOfSize(640, 480));
    store.SetFrameLength(1234);
    // Sets a state bit so that the zero state expected after Allocate is a real change.
    store.MarkBusy();
    ASSERT_EQ(store.Allocate(64), 1);
    EXPECT_EQ(store.Width(), 0u);
    EXPECT_EQ(store.Header()[511], 0);
    EXPECT_EQ(store.State(), 0u);
    EXPECT_EQ(store.FrameLength(), 1234);
}

TEST(FrameData, ReallocateTouchesOnlyBufferAndCapacity) {
    CFrameData store;
    store.SetHeader(HeaderOfSize(640, 480));
    store.SetFrameLength(99);
    store.MarkReady();
    // The store has no buffer yet, so Reallocate also serves as a first allocation, and the ready
    // state survives it.
    ASSERT_EQ(store.Reallocate(128), 1);
    EXPECT_EQ(store.Width(), 640u);
    EXPECT_EQ(store.Height(), 480u);
    EXPECT_EQ(store.Header()[511], 0x77);
    EXPECT_EQ(store.FrameLength(), 99);
    EXPECT_EQ(store.State(), CFrameData::kReadyBit);
}

TEST(FrameData, FailedAllocationsLeaveNoBuffer) {
    CFrameData reallocated;
    ASSERT_EQ(reallocated.Reallocate(256), 1);
    // The old buffer is gone after the failure while the capacity still says 256, so only the
    // buffer pointer tells whether there is memory. A failed Allocate sets the capacity to 0 as
    // well.
    EXPECT_EQ(reallocated.Reallocate(-1), 0);
    EXPECT_EQ(reallocated.Buffer(), nullptr);
    EXPECT_EQ(reallocated.Capacity(), 256);  // keeps its old value

    CFrameData allocated;
    ASSERT_EQ(allocated.Allocate(256), 1);
    EXPECT_EQ(allocated.Allocate(-1), 0);
    EXPECT_EQ(allocated.Buffer(), nullptr);
    EXPECT_EQ(allocated.Capacity(), 0);
}

TEST(FrameData, ClearKeepsTheFrameLength) {
    CFrameData store;
    ASSERT_EQ(store.Allocate(64), 1);
    store.SetHeader(HeaderOfSize(8, 4));
    store.SetFrameLength(64);
    store.MarkReady();
    store.Clear();
    EXPECT_EQ(store.Buffer(), nullptr);
    EXPECT_EQ(store.Capacity(), 0);
    EXPECT_EQ(store.Width() + store.Height(), 0u);
    EXPECT_EQ(store.Header(), FrameHeaderArea{});
    EXPECT_EQ(store.State(), 0u);
    EXPECT_EQ(store.FrameLength(), 64);
}

// Brings a fresh ring to read index 1 with both items free.
void AdvanceReadIndex(CDoubleBuffer& ring) {
    CFrameData* item = ring.AcquireForWrite();
    item->MarkReady();
    // Taking the item is what moves the read index from 0 to 1; freeing it afterwards does not. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(ring.TakeForRead(), item);
    item->MarkFree();
    ASSERT_EQ(ring.ReadIndex(), 1);
}

TEST(DoubleBuffer, AcquireWithBothFreeStartsAtTheReadIndex) {
    CDoubleBuffer ring;
    EXPECT_EQ(ring.AcquireForWrite(), &ring.Item(0));
    // Freed without being taken, so the read index is still 0 when the helper starts.
    ring.Item(0).MarkFree();

    AdvanceReadIndex(ring);
    CFrameData* item = ring.AcquireForWrite();
    EXPECT_EQ(item, &ring.Item(1));
    EXPECT_EQ(item->State(), CFrameData::kBusyBit);
}

// An item counts as free only with neither bit set, so ready and busy both keep the writer out.
TEST(DoubleBuffer, AcquireWithNoFreeItemGivesNoneAndChangesNothing) {
    CDoubleBuffer ring;
    ring.Item(0).MarkReady();
    ring.Item(1).MarkReady();
    EXPECT_EQ(ring.AcquireForWrite(), nullptr);
    ring.Item(1).MarkBusy();
    EXPECT_EQ(ring.AcquireForWrite(), nullptr);
    EXPECT_EQ(ring.Item(0).State(), CFrameData::kReadyBit);
    EXPECT_EQ(ring.Item(1).State(), CFrameData::kBusyBit);
    EXPECT_EQ(ring.ReadIndex(), 0);
}

TEST(DoubleBuffer, TakeLooksOnlyAtTheReadIndex) {
    CDoubleBuffer ring;
    // Item 1 is ready but must wait its turn: handing it out ahead of item 0 would break the frame
    // order.
    ring.Item(1).MarkReady();
    EXPECT_EQ(ring.TakeForRead(), nullptr);  // item 0 free
    ring.Item(0).MarkBusy();
    EXPECT_EQ(ring.TakeForRead(), nullptr);  // item 0 busy
    EXPECT_EQ(ring.ReadIndex(), 0);
}

TEST(DoubleBuffer, TakeAlternatesAndLeavesTheItemReady) {
    CDoubleBuffer ring;
    CFrameData* first = ring.AcquireForWrite();
    first->MarkReady();
    CFrameData* second = ring.AcquireForWrite();
    ASSERT_EQ(second, &ring.Item(1));

    EXPECT_EQ(ring.TakeForRead(), first);
    // Taking moves the index but leaves the item ready, so the writer cannot reuse it until the
    // reader marks it free.
    EXPECT_EQ(first->State(), CFrameData::kReadyBit);
    EXPECT_EQ(ring.TakeForRead(), nullptr);  // the other one is still busy
    second->MarkReady();
    EXPECT_EQ(ring.TakeForRead(), second);
    EXPECT_EQ(ring.ReadIndex(), 0);
}

TEST(DoubleBuffer, WriterFollowsTheReaderRoundTheRing) {
    // Frames 0, 1, 2, ... go in as items free up and must come out in the same order.
    CDoubleBuffer ring;
    uint32_t written = 0;
    uint32_t read = 0;
    auto write = [&] {
        CFrameData* item = ring.AcquireForWrite();
        if (item != nullptr) {
            // The frame length doubles as a sequence number. It advances only when an item was
            // free, so a refused write leaves no gap.
            item->SetFrameLength(static_cast<int32_t>(written++));
            item->MarkReady();
        }
    };
    auto readOne = [&] {
        CFrameData* item = ring.TakeForRead();
        if (item != nullptr) {
            EXPECT_EQ(item->FrameLength(), static_cast<int32_t>(read++));
            item->MarkFree();
        }
    };
    // Interleavings: writer ahead, reader ahead, strict alternation.
    for (int round = 0; round < 5; ++round) {
        // Each round passes five frames: the third write finds no free item, and two of the reads
        // find nothing ready. Five rounds make 25 frames, and the odd number per round makes the
        // next one start at the other item.
        write(), write(), write(), readOne(), write(), readOne(), readOne(), readOne(), write();
        readOne(), readOne(), write(), readOne();
    }
    EXPECT_EQ(read, written);
    EXPECT_GT(read, 15u);
}

TEST(DoubleBuffer, ResetRingFreesBothItemsAndRewinds) {
    CDoubleBuffer ring;
    // Moves the index to 1 first, so that the rewind to 0 can be seen.
    AdvanceReadIndex(ring);
    ASSERT_EQ(ring.Item(0).Allocate(64), 1);
    ring.Item(0).MarkReady();
    ring.Item(1).MarkBusy();
    // The reset also drops the buffers, so an item needs a new allocation before it can hold a
    // frame again.
    ring.ResetRing();
    EXPECT_EQ(ring.ReadIndex(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ring.Item(i).State(), 0u);
        EXPECT_EQ(ring.Item(i).Buffer(), nullptr);
    }
}

}  // namespace
