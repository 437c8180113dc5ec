// SPDX-License-Identifier: LGPL-2.1-or-later
// The conversion arithmetic, the display effects and the pixel picker.
#include "colour_conversion.h"

#include <algorithm>
#include <cstddef>

namespace zep3d::picture {
namespace {

// Turns packed 4:2:2 frames into BGR pictures and reads single pixels back as RGB and YUV.
// ConvertFrameToBgr checks the buffers, picks one row kernel for the whole picture and runs it
// over the complete pixel pairs of each row; the last pixel of an odd-width row goes through
// StoreBgrPixel instead. The arithmetic is integer, with coefficients scaled by kScale and held in
// tables that are built once and then only read.
constexpr std::int32_t kScale = 100000;

std::uint8_t Saturate(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, 255));
}

// Byte positions within the four bytes that two neighbouring pixels share.
struct OrderOffsets {
    int y0, u, y1, v;
};

OrderOffsets OffsetsOf(PackedOrder order) {
    return order == PackedOrder::kYuy2 ? OrderOffsets{0, 1, 2, 3} : OrderOffsets{1, 0, 3, 2};
}

// The pair's chroma for the lone last pixel of an odd-width row: the pair before it, or grey.
PairSamples LonePixel(const std::uint8_t* row, int width, const OrderOffsets& at) {
    // In a row of width 5 the lone pixel starts at byte 8 and the row ends after byte 9, so only
    // one luma and one chroma byte exist; the pair before it starts at byte 4.
    const std::uint8_t* lone = row + 2 * static_cast<std::size_t>(width - 1);
    const int luma = lone[at.y0];  // byte 0 (YUY2) or 1 (UYVY) of the half pair
    if (width == 1) return {luma, 128, luma, 128};
    const std::uint8_t* previous = lone - 4;
    return {luma, previous[at.u], luma, previous[at.v]};
}

void ConvertLonePixel(const ConversionTables& tables, const DisplayEffects& effects,
                      const OrderOffsets& at, const std::uint8_t* sourceRow,
                      std::uint8_t* destinationRow, int width) {
    // The lone luma fills both slots so that the effects work on a whole pair; only y0 is stored
    // afterwards.
    PairSamples samples = LonePixel(sourceRow, width, at);
    ApplyDisplayEffects(effects, samples);
    StoreBgrPixel(tables, destinationRow + 3 * static_cast<std::size_t>(width - 1),
                  kScale * samples.y0, samples.u, samples.v);
}

// Rows of the source that lie wholly inside its buffer.
std::size_t RowsInside(const PackedFrame& source) {
    // The last row needs only its pixel bytes, not a full stride: width 4, stride 10 and size 28
    // give (28 - 8) / 10 + 1 = 3 rows.
    const std::size_t rowBytes = 2 * static_cast<std::size_t>(source.width);
    if (source.size < rowBytes) return 0;
    return (source.size - rowBytes) / source.stride + 1;
}

}  // namespace

PackedOrder PackedOrderOf(std::int32_t pictureType) {
    return pictureType == ZEP3D_PICTURE_YUY2 || pictureType == ZEP3D_PICTURE_YUY216
               ? PackedOrder::kYuy2
               : PackedOrder::kUyvy;
}

ConversionTables BuildConversionTables() {
    ConversionTables tables;
    for (int s = 0; s < 256; ++s) {
        // The green entries use 128 - s so that StoreBgrPixel only has to add. Index 128 gives 0
        // in all four tables, so neutral chroma yields blue = green = red = Y.
        tables.vToRed[s] = 140200 * (s - 128);
        tables.uToGreen[s] = 34414 * (128 - s);
        tables.vToGreen[s] = 71414 * (128 - s);
        tables.uToBlue[s] = 177200 * (s - 128);
    }
    return tables;
}

const ConversionTables& StandardConversionTables() {
    // A function-local static is initialised once even when several threads arrive together.
    static const ConversionTables tables = BuildConversionTables();
    return tables;
}

std::uint8_t* StoreBgrPixel(const ConversionTables& tables, std::uint8_t* destination,
                            std::int32_t scaledY, int u, int v) {
    // With Y 100, u 128 and v 200, red is (10000000 + 10094400) / 100000 = 200, green 4858192 /
    // 100000 = 48 and blue 100. The largest sum, about 48 million for blue, fits in 32 bits, so
    // limiting can wait until after the division.
    const std::int32_t blue = (scaledY + tables.uToBlue[u]) / kScale;
    const std::int32_t green = (scaledY + tables.vToGreen[v] + tables.uToGreen[u]) / kScale;
    const std::int32_t red = (scaledY + tables.vToRed[v]) / kScale;
    destination[0] = Saturate(blue);
    destination[1] = Saturate(green);
    destination[2] = Saturate(red);
    return destination + 3;
}

void ConvertFrameToBgr(const DisplayEffects& effects, const BgrPicture& destination,
                       const PackedFrame& source, std::int32_t pictureType) {
    ConvertFrameToBgr(effects, destination, source, pictureType, BestKernel());
}

void ConvertFrameToBgr(const DisplayEffects& effects, const BgrPicture& destination,
                       const PackedFrame& source, std::int32_t pictureType,
                       ConversionKernel kernel) {
    ConvertFrameToBgr(effects, destination, source, pictureType, kernel, RowOrder::kBottomUp);
}

void ConvertFrameToBgr(const DisplayEffects& effects, const BgrPicture& destination,
                       const PackedFrame& source, std::int32_t pictureType, ConversionKernel kernel,
                       RowOrder rowOrder) {
    if (source.width != destination.width || source.height != destination.height) return;
    if (!destination.IsComplete() || source.pixels == nullptr) return;
    const int width = source.width;
    // This also keeps the stride above zero for a non-zero width, as the division in RowsInside
    // needs.
    if (source.stride < 2 * static_cast<std::size_t>(width)) return;

    const ConversionTables& tables = StandardConversionTables();
    const PackedOrder order = PackedOrderOf(pictureType);
    const OrderOffsets at = OffsetsOf(order);
    const RowKernel rowKernel = RowKernelFor(kernel, order);
    // Prepared once per picture; a vector kernel whose lanes cannot give these effects exactly
    // leaves them to the portable kernel.
    const SampleEffects samples = effects.AnyOn() ? PrepareSampleEffects(effects) : SampleEffects{};
    const EffectRowKernel effectKernel =
        EffectRowKernelFor(samples.lanesExact ? kernel : ConversionKernel::kScalar, order);
    // Width 5 gives two pairs for the kernel and leaves one pixel for ConvertLonePixel.
    const int pairs = width / 2;
    // A short source buffer gives fewer rows; the picture rows left over keep their old content.
    const std::size_t rows = std::min(RowsInside(source), static_cast<std::size_t>(source.height));
    for (std::size_t row = 0; row < rows; ++row) {
        const std::uint8_t* sourceRow = source.pixels + row * source.stride;
        // Bottom-up: the first frame row becomes the last row in memory.
        const std::size_t pictureRow = rowOrder == RowOrder::kTopDown
                                           ? row
                                           : static_cast<std::size_t>(destination.height) - 1 - row;
        // In a picture of 480 rows, frame row 0 goes to memory row 479 bottom-up and to row 0
        // top-down.
        std::uint8_t* destinationRow = destination.pixels + pictureRow * destination.stride;
        if (effects.AnyOn()) {
            effectKernel(sourceRow, destinationRow, static_cast<std::size_t>(pairs), samples);
        } else {
            rowKernel(sourceRow, destinationRow, static_cast<std::size_t>(pairs));
        }
        if (width % 2 != 0) {
            ConvertLonePixel(tables, effects, at, sourceRow, destinationRow, width);
        }
    }
}

std::optional<PixelColor> GetPixelColor(const ConstBgrPicture& picture, int x, int y) {
    if (!picture.IsComplete()) return std::nullopt;
    if (x < 1 || x > picture.width || y < 1 || y > picture.height) return std::nullopt;
    // Assumes bottom-up rows: with height 480, y = 1 reads memory row 479 and y = 480 reads row 0.
    // A top-down picture would give the vertically mirrored pixel.
    const std::uint8_t* pixel = picture.pixels +
                                static_cast<std::size_t>(picture.height - y) * picture.stride +
                                3 * static_cast<std::size_t>(x - 1);
    const int b = pixel[0];
    const int g = pixel[1];
    const int r = pixel[2];
    // Pure red (255, 0, 0) gives luma 76245 / 1000 = 76, blue difference 128 - 43 = 85 and red
    // difference 128 + 127 = 255, packed as 0x4C55FF. The chroma weights sum to zero, so any grey
    // gives 128 for both.
    const int luma = std::clamp((299 * r + 587 * g + 114 * b) / 1000, 0, 255);
    const int blueDifference = std::clamp(128 + (-169 * r - 331 * g + 500 * b) / 1000, 0, 255);
    const int redDifference = std::clamp(128 + (500 * r - 419 * g - 81 * b) / 1000, 0, 255);
    PixelColor color;
    color.rgb = static_cast<std::uint32_t>(r * 65536 + g * 256 + b);
    color.yuv = static_cast<std::uint32_t>(luma * 65536 + blueDifference * 256 + redDifference);
    return color;
}

}  // namespace zep3d::picture
