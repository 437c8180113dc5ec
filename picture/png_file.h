// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing the display picture as a PNG file (8-bit RGB), through libpng.
#pragma once

#include <string>

#include "picture_views.h"

namespace zep3d::picture {

// Writes the picture (bottom-up rows, blue first) to path as an 8-bit RGB PNG, top row first.
// The file is written beside the target and renamed over it, as the bitmap writer does, so a
// failure leaves an existing file as it was and no partial file behind. Returns false for an
// incomplete or empty picture (PNG has no empty image), a picture larger than the format allows,
// or a file that cannot be written.
bool SavePng(const std::string& path, const ConstBgrPicture& picture);

}  // namespace zep3d::picture
