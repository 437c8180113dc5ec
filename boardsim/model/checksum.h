// SPDX-License-Identifier: LGPL-2.1-or-later
// CRC-32 (IEEE, as zlib computes it), updated piecewise as image bytes arrive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zep3d::boardsim {

// Continues `crc` (0 for a fresh start) over `size` bytes.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace zep3d::boardsim
