// SPDX-License-Identifier: LGPL-2.1-or-later
// The pipeline of one mount: the board's source, the codec's encoder and its RTP payloader.
#pragma once

#include <cstdint>
#include <string>

#include "serve/options.h"

namespace zep3d::serve {

// RTP/JPEG gives width and height in units of 8 pixels in one byte each.
inline constexpr uint32_t kMaxJpegSide = 2040;

// The size a frame of `width` x `height` is sent at over RTP/JPEG: unchanged when both sides
// fit, else scaled down to fit with its shape kept as near as sides in whole units of 8 allow
// (the unit RTP/JPEG gives sizes in).
struct Size {
    uint32_t width;
    uint32_t height;
    bool operator==(const Size&) const = default;
};
Size JpegSize(uint32_t width, uint32_t height);

// The launch line for board `board`; built from numbers only, so nothing outside can change
// what it says. The source is named "source", the encoder (if any) "encoder", the payloader
// "pay0".
std::string LaunchLine(uint32_t board, const Options& options);

}  // namespace zep3d::serve
