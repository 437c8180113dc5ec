// SPDX-License-Identifier: LGPL-2.1-or-later
// Walking the slots of a rebuilt recording.
#include "recorded_frames.h"

#include "wire/board_protocol.h"

namespace zep3d::client {
namespace {

// Each slot: a 64-byte header, then the frame's file; the header's word at 12 is the slot's
// data length; bit 7 of its first byte marks the last frame.
constexpr uint64_t kSlotHeader = 64;
constexpr uint64_t kSlotLengthOffset = 12;
constexpr uint8_t kLastFrameBit = 0x80;
constexpr uint32_t kEntryWordMask = 0x7FFFFFFF;
// A walk never takes more slots than this, whatever the bytes say.
constexpr uint32_t kLargestSlots = 4096;

using wire::LoadBe32;

// The JPEG file in a slot's data: up to and with its last end-of-image marker (the bytes after
// it in the slot are fill).
std::span<const uint8_t> JpegOfSlot(std::span<const uint8_t> data) {
    for (std::size_t end = data.size(); end >= 2; --end) {
        if (data[end - 2] == 0xFF && data[end - 1] == 0xD9) return data.first(end);
    }
    return {};
}

}  // namespace

std::vector<std::span<const uint8_t>> RecordedFrames(std::span<const uint8_t> memory,
                                                     uint64_t secondBank) {
    std::vector<std::span<const uint8_t>> frames;
    uint64_t next[2] = {0, secondBank};
    for (uint32_t k = 0; k < kLargestSlots; ++k) {
        uint64_t& offset = next[k % 2];
        if (offset + kSlotHeader > memory.size()) break;
        const uint8_t* slot = memory.data() + offset;
        const uint32_t length = LoadBe32(slot + kSlotLengthOffset);
        if ((LoadBe32(slot) & kEntryWordMask) == 0 || length == 0) break;
        if (length > memory.size() - offset - kSlotHeader) break;  // never trust more
        frames.push_back(JpegOfSlot(memory.subspan(offset + kSlotHeader, length)));
        offset += kSlotHeader + length;
        if (slot[0] & kLastFrameBit) break;
    }
    return frames;
}

}  // namespace zep3d::client
