// SPDX-License-Identifier: LGPL-2.1-or-later
// CFrameData: allocation and header rules of a frame store.
#include "viewer/channel/frame_data.h"

#include <cstring>
#include <new>

CFrameData::CFrameData() = default;

CFrameData::~CFrameData() { Clear(); }

void CFrameData::Clear() {
    buffer_.reset();
    capacity_ = 0;
    width_ = 0;
    height_ = 0;
    header_.fill(0);
    state_.store(0, std::memory_order_relaxed);
}

std::unique_ptr<uint8_t[]> CFrameData::AllocateZeroed(int32_t bytes) {
    if (bytes < 0) {
        return nullptr;
    }
    try {
        // make_unique value-initialises the array: the buffer starts zero-filled.
        return std::make_unique<uint8_t[]>(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CFrameData::Allocate(int32_t bytes) {
    Clear();
    buffer_ = AllocateZeroed(bytes);
    if (!buffer_) {
        return 0;
    }
    capacity_ = bytes;
    return 1;
}

int CFrameData::Reallocate(int32_t bytes) {
    buffer_.reset();  // the old buffer goes first, as it would back to a private heap
    buffer_ = AllocateZeroed(bytes);
    if (!buffer_) {
        return 0;
    }
    capacity_ = bytes;
    return 1;
}

void CFrameData::SetHeader(const FrameHeaderArea& header) {
    header_ = header;
    width_ = HeaderWord(kWidthWord);
    height_ = HeaderWord(kHeightWord);
}

uint32_t CFrameData::HeaderWord(int index) const {
    uint32_t word = 0;
    if (index >= 0 && static_cast<std::size_t>(index) < header_.size() / sizeof word) {
        std::memcpy(&word, header_.data() + index * sizeof word, sizeof word);
    }
    return word;
}
