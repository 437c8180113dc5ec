// SPDX-License-Identifier: LGPL-2.1-or-later
// CRC-32 with a table built once.
#include "boardsim/model/checksum.h"

#include <array>

namespace zep3d::boardsim {
namespace {

// Computes CRC-32 a byte at a time: a 256-entry table, built on first use, holds the remainder of
// each byte value, and the update folds the data through it.
std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = MakeTable();
    // Inverting here and again on return lets a result be passed back in for the next piece.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace zep3d::boardsim
