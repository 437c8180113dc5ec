// SPDX-License-Identifier: LGPL-2.1-or-later
// The pipeline of one mount: the board's source, the codec's encoder and its RTP payloader.
#pragma once

#include <cstdint>
#include <string>

#include "serve/options.h"

namespace zep3d::serve {

// RTP/JPEG gives width and height in units of 8 pixels in one byte each.
inline constexpr uint32_t kMaxJpegSide = 2040;

// The launch line for board `board`; built from numbers only, so nothing outside can change
// what it says. The source is named "source", the encoder (if any) "encoder", the payloader
// "pay0".
std::string LaunchLine(uint32_t board, const Options& options);

}  // namespace zep3d::serve
