// SPDX-License-Identifier: LGPL-2.1-or-later
// The frames of a recording as the library leaves them in the caller's memory: even frames from
// offset 0, odd ones from the second bank, each slot right behind the previous one of its bank.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zep3d::client {

// Where the second bank starts in the recorded memory of a board.
inline constexpr uint64_t kRecordSecondBank = 64ull * 1024 * 1024;

// Each frame's JPEG file: from its slot's data up to and with its last end-of-image marker
// (empty when the slot holds none). The walk ends at an end entry, an empty slot, the slot
// marked last, or a slot that would reach beyond `memory`; nothing outside `memory` is read.
std::vector<std::span<const uint8_t>> RecordedFrames(std::span<const uint8_t> memory,
                                                     uint64_t secondBank = kRecordSecondBank);

}  // namespace zep3d::client
