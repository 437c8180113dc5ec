// SPDX-License-Identifier: LGPL-2.1-or-later
// Picture types, the YUV-to-RGB conversion into the display picture, its display effects and the
// reverse arithmetic used to inspect one pixel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "conversion_kernels.h"
#include "display_effects.h"
#include "picture_views.h"
#include "zep3d.h"

namespace zep3d::picture {

// Codes 3 and 10 are read as Y0, U, Y1, V; every other code as U, Y0, V, Y1.
PackedOrder PackedOrderOf(std::int32_t pictureType);

// BT.601 full-range coefficients scaled by 100000, indexed by a sample value.
struct ConversionTables {
    std::array<std::int32_t, 256> vToRed{};    // 140200 × (s − 128)
    std::array<std::int32_t, 256> uToGreen{};  // 34414 × (128 − s)
    std::array<std::int32_t, 256> vToGreen{};  // 71414 × (128 − s)
    std::array<std::int32_t, 256> uToBlue{};   // 177200 × (s − 128)
};

ConversionTables BuildConversionTables();

// The tables every conversion uses, built once.
const ConversionTables& StandardConversionTables();

// The defining arithmetic of one pixel: each channel (100000 × Y + terms) / 100000 truncated
// toward zero, limited to 0..255, written blue, green, red. scaledY is 100000 × Y. Returns the
// position after the three bytes. Every faster path must give the same bytes.
std::uint8_t* StoreBgrPixel(const ConversionTables& tables, std::uint8_t* destination,
                            std::int32_t scaledY, int u, int v);

// Converts the frame into the picture, the first frame row becoming the last picture row in
// memory. Frame and picture must have the same width and height; otherwise nothing is written.
// Only rows that lie wholly inside both buffers are converted, so a buffer too small for its
// picture type (or a wrong code) never leads outside it. The last pixel of an odd-width row
// reads only its own two bytes and takes the chroma of the pair before it (neutral grey chroma
// when the row has one pixel). The effects change the samples of each pair before the arithmetic.
// Runs the fastest kernel of this processor, or the one given, with or without effects.
void ConvertFrameToBgr(const DisplayEffects& effects, const BgrPicture& destination,
                       const PackedFrame& source, std::int32_t pictureType);
void ConvertFrameToBgr(const DisplayEffects& effects, const BgrPicture& destination,
                       const PackedFrame& source, std::int32_t pictureType,
                       ConversionKernel kernel);

// Where the first frame row goes. The display picture is bottom-up (panes and bitmaps); a
// program that hands the picture on as an image array (rows top first) takes it top-down.
enum class RowOrder { kBottomUp, kTopDown };
// The same conversion into a picture of either row order.
void ConvertFrameToBgr(const DisplayEffects& effects, const BgrPicture& destination,
                       const PackedFrame& source, std::int32_t pictureType, ConversionKernel kernel,
                       RowOrder rowOrder);

// The colour of one display picture pixel as the colour bar shows it.
struct PixelColor {
    std::uint32_t rgb = 0;  // R × 65536 + G × 256 + B
    std::uint32_t yuv = 0;  // Y × 65536 + U × 256 + V
};

// Reads the pixel at the 1-based position (x, y), (1, 1) being the top-left image pixel. Empty
// for a position outside the picture or a picture whose buffer does not hold it.
std::optional<PixelColor> GetPixelColor(const ConstBgrPicture& picture, int x, int y);

}  // namespace zep3d::picture
