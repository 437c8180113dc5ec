// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing the display picture as an uncompressed 24-bit bitmap file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_views.h"

namespace zep3d::picture {

// The header that precedes the pixel rows: file header (14 bytes), info header (40 bytes) and four
// filler bytes, so the rows start at offset 58.
inline constexpr std::size_t kBitmapHeaderBytes = 58;

// Row length in the file: 3 × width rounded up to a multiple of 4.
std::size_t BitmapRowStride(int width);

// The 58 header bytes for a picture of width × height; empty when the file would not fit the
// format's 32-bit sizes or a dimension is negative.
std::vector<std::uint8_t> BuildBitmapHeader(int width, int height);

// Writes the picture (bottom-up rows, blue first) to path as a bitmap file; a picture of width or
// height 0 gives the bare 58-byte header. The file is written beside the target under a
// temporary name and renamed over it, so a failure leaves an existing file as it was and no
// partial file behind. Returns false when the picture's buffer does not hold its rows or the
// file cannot be written.
bool SaveBitmap(const std::string& path, const ConstBgrPicture& picture);

}  // namespace zep3d::picture
