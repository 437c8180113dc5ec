// SPDX-License-Identifier: LGPL-2.1-or-later
// CFrameData: one picture with its frame header, its own zero-filled buffer and a state word.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The 512-byte header area kept with each frame; its first ten words are the frame header.
using FrameHeaderArea = std::array<uint8_t, 512>;

// A frame store. In a frame ring the state word hands the store between the worker (writer) and
// the render tick (reader); see CDoubleBuffer for the rules. Every allocation belongs to this
// store alone and is released by Clear, Reallocate or the destructor.
class CFrameData {
public:
    static constexpr uint32_t kReadyBit = 0x1;
    static constexpr uint32_t kBusyBit = 0x2;
    // Header words that give the picture size.
    static constexpr int kWidthWord = 6;
    static constexpr int kHeightWord = 7;

    CFrameData();
    virtual ~CFrameData();
    CFrameData(const CFrameData&) = delete;
    CFrameData& operator=(const CFrameData&) = delete;

    // Frees the buffer; capacity, width, height, header area and state word back to zero. The
    // frame length stays.
    void Clear();
    // Clear, then a zero-filled buffer of `bytes`. 1 on success; on failure (also for a negative
    // size) no buffer and capacity 0, result 0.
    int Allocate(int32_t bytes);
    // Replaces the buffer by a zero-filled one of `bytes`, touching nothing else. 1 on success;
    // on failure no buffer, the capacity keeps its previous value, result 0.
    int Reallocate(int32_t bytes);
    // Copies the header area and takes width and height from its words 6 and 7.
    void SetHeader(const FrameHeaderArea& header);

    uint8_t* Buffer() { return buffer_.get(); }
    const uint8_t* Buffer() const { return buffer_.get(); }
    int32_t Capacity() const { return capacity_; }
    int32_t FrameLength() const { return frameLength_; }
    void SetFrameLength(int32_t bytes) { frameLength_ = bytes; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    const FrameHeaderArea& Header() const { return header_; }
    uint32_t HeaderWord(int index) const;

    // The state word. Tests of it are acquire loads; the hand-overs are release stores, so the
    // frame bytes written before MarkReady are visible to the reader that sees ready, and the
    // reader has finished with them before MarkFree.
    uint32_t State() const { return state_.load(std::memory_order_acquire); }
    // Writer: busy -> ready (busy bit cleared and ready bit set in one store).
    void MarkReady() { state_.store(kReadyBit, std::memory_order_release); }
    // Writer after a failed fill (busy -> free), reader after showing (ready -> free).
    void MarkFree() { state_.store(0, std::memory_order_release); }
    // Writer: free -> busy. Only the writer leaves the free state, so no ordering is needed.
    void MarkBusy() { state_.store(kBusyBit, std::memory_order_relaxed); }

private:
    static std::unique_ptr<uint8_t[]> AllocateZeroed(int32_t bytes);

    std::unique_ptr<uint8_t[]> buffer_;
    int32_t capacity_ = 0;
    int32_t frameLength_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    FrameHeaderArea header_{};
    std::atomic<uint32_t> state_{0};
};
