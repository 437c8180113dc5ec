// SPDX-License-Identifier: LGPL-2.1-or-later
// A frame ring between a writer thread and a reader thread: in order, none lost, none torn.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "viewer/channel/double_buffer.h"

namespace {

constexpr uint32_t kFrames = 20000;

// Every byte of frame n holds n's low byte, and header word 0 holds n.
void FillFrame(CFrameData& item, uint32_t sequence) {
    const int32_t length = 64 + static_cast<int32_t>(sequence % 7) * 64;  // sizes change too
    if (item.Capacity() != length) {
        ASSERT_EQ(item.Reallocate(length), 1);
        item.SetFrameLength(length);
    }
    std::memset(item.Buffer(), static_cast<int>(sequence & 0xFF), static_cast<size_t>(length));
    FrameHeaderArea header{};
    std::memcpy(header.data(), &sequence, sizeof sequence);
    const uint32_t width = static_cast<uint32_t>(length) / 2;
    std::memcpy(header.data() + 6 * 4, &width, sizeof width);
    item.SetHeader(header);
}

TEST(DoubleBufferThreads, WriterAndReaderPassThousandsOfFramesInOrderUntorn) {
    CDoubleBuffer ring;
    std::thread writer([&] {
        for (uint32_t sequence = 0; sequence < kFrames;) {
            CFrameData* item = ring.AcquireForWrite();
            if (item == nullptr) {
                std::this_thread::yield();
                continue;
            }
            FillFrame(*item, sequence++);
            item->MarkReady();  // release: the bytes above are complete
        }
    });

    uint32_t expected = 0;
    int torn = 0;
    while (expected < kFrames) {
        CFrameData* item = ring.TakeForRead();
        if (item == nullptr) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(item->HeaderWord(0), expected) << "frames out of order or lost";
        const int32_t length = item->FrameLength();
        ASSERT_EQ(static_cast<uint32_t>(length), item->Width() * 2);
        for (int32_t i = 0; i < length; ++i) {
            torn += item->Buffer()[i] != static_cast<uint8_t>(expected & 0xFF);
        }
        item->MarkFree();  // release: done with the bytes
        ++expected;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(ring.TakeForRead(), nullptr);
}

}  // namespace
