// The conversion arithmetic, the display effects and the pixel picker.
#include "colour_conversion.h"

#include <algorithm>
#include <cstddef>

namespace zepsam {
namespace {

// Converts packed frames, two pixels in four bytes sharing one U and one V, into bottom-up
// pictures of three bytes per pixel in the order blue, green, red. ConvertFrameToBgr checks the
// sizes, picks the row kernels and walks the rows. Without effects a row goes straight to the
// kernel; with them its samples are changed first and passed on in chunks. An odd last pixel takes
// the scalar path through StoreBgrPixel, which works in integers scaled by this constant.
// GetPixelColor goes the other way, from one finished pixel to its RGB and YUV values.
constexpr std::int32_t kScale = 100000;

// Clamps before narrowing, since the cast alone would turn 256 into 0.
std::uint8_t Saturate(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, 255));
}

// One pixel pair's samples; the effects change them before the arithmetic.
struct PairSamples {
    int y0;
    int u;
    int y1;
    int v;
};

// Byte positions of the samples inside one four-byte pair.
struct OrderOffsets {
    int y0, u, y1, v;
};

OrderOffsets OffsetsOf(PackedOrder order) {
    return order == PackedOrder::kYuy2 ? OrderOffsets{0, 1, 2, 3} : OrderOffsets{1, 0, 3, 2};
}

// A sample equal to the threshold becomes black. Chroma 128 is neutral, so the result has no
// colour.
void ApplyBinarise(const DisplayEffects& effects, PairSamples& pair) {
    pair.y0 = pair.y0 > effects.binariseThreshold ? 255 : 0;
    pair.y1 = pair.y1 > effects.binariseThreshold ? 255 : 0;
    pair.u = 128;
    pair.v = 128;
}

// The right sample alone decides the pair's chroma: above the threshold the pair turns to the
// marker colour (Y 75, U 86, V 255 is red).
void ApplyLevel(const DisplayEffects& effects, PairSamples& pair) {
    // A step of 0 or less would break the remainder below; 1 leaves the luma as it is.
    const int step = std::max<std::int32_t>(effects.levelStep, 1);
    // Rounds down to a multiple of the step: with step 50, luma 130 becomes 100. The threshold is
    // compared with this rounded value.
    const int q0 = pair.y0 - pair.y0 % step;
    const int q1 = pair.y1 - pair.y1 % step;
    // When only the left sample is above the threshold, it gets luma 75 but keeps the grey chroma
    // set below, so it shows dark grey, not red.
    pair.y0 = q0 > effects.levelThreshold ? 75 : q0;
    if (q1 > effects.levelThreshold) {
        pair.y1 = 75;
        pair.u = 86;
        pair.v = 255;
    } else {
        pair.y1 = q1;
        pair.u = 128;
        pair.v = 128;
    }
}

// The order matters with both effects on: the level effect then sees only luma 0 or 255, and its
// chroma replaces the binarised one.
void ApplyEffects(const DisplayEffects& effects, PairSamples& pair) {
    if (effects.binariseOn) ApplyBinarise(effects, pair);
    if (effects.levelOn) ApplyLevel(effects, pair);
}

// The pair's chroma for the lone last pixel of an odd-width row: the pair before it, or grey.
PairSamples LonePixel(const std::uint8_t* row, int width, const OrderOffsets& at) {
    // The lone pixel has just two bytes, its luma and one chroma byte, so a full pair must not be
    // read here.
    const std::uint8_t* lone = row + 2 * static_cast<std::size_t>(width - 1);
    const int luma = lone[at.y0];  // byte 0 (YUY2) or 1 (UYVY) of the half pair
    if (width == 1) return {luma, 128, luma, 128};
    // For width 5 the lone pixel starts at byte 8 and the pair before it at byte 4. Its chroma is
    // the source's, not yet changed by an effect.
    const std::uint8_t* previous = lone - 4;
    return {luma, previous[at.u], luma, previous[at.v]};
}

// The effects change only the samples: the changed pairs go through a small buffer (in UYVY
// order) into the same exact kernel as unchanged frames.
void ConvertRowWithEffects(const DisplayEffects& effects, const OrderOffsets& at,
                           RowKernel uyvyKernel, const std::uint8_t* source,
                           std::uint8_t* destination, int pairs) {
    // The buffer stays small whatever the width: 600 pairs go through as 256, 256 and 88.
    constexpr int kChunkPairs = 256;
    std::uint8_t chunk[4 * kChunkPairs];
    for (int first = 0; first < pairs; first += kChunkPairs) {
        const int count = std::min(kChunkPairs, pairs - first);
        for (int i = 0; i < count; ++i, source += 4) {
            PairSamples samples{source[at.y0], source[at.u], source[at.y1], source[at.v]};
            ApplyEffects(effects, samples);
            // Written as U, Y, V, Y whatever the source order, which is why the kernel passed in
            // must be the UYVY one.
            chunk[4 * i] = static_cast<std::uint8_t>(samples.u);
            chunk[4 * i + 1] = static_cast<std::uint8_t>(samples.y0);
            chunk[4 * i + 2] = static_cast<std::uint8_t>(samples.v);
            chunk[4 * i + 3] = static_cast<std::uint8_t>(samples.y1);
        }
        // Each pair yields two pixels of three bytes, hence 6 bytes per pair.
        uyvyKernel(chunk, destination + 6 * static_cast<std::size_t>(first),
                   static_cast<std::size_t>(count));
    }
}

void ConvertLonePixel(const ConversionTables& tables, const DisplayEffects& effects,
                      const OrderOffsets& at, const std::uint8_t* sourceRow,
                      std::uint8_t* destinationRow, int width) {
    PairSamples samples = LonePixel(sourceRow, width, at);
    // LonePixel puts the same luma in both places, so the level effect, which takes chroma from
    // the right sample, decides by this pixel's own luma.
    ApplyEffects(effects, samples);
    StoreBgrPixel(tables, destinationRow + 3 * static_cast<std::size_t>(width - 1),
                  kScale * samples.y0, samples.u, samples.v);
}

// Rows of the source that lie wholly inside its buffer.
std::size_t RowsInside(const PackedFrame& source) {
    // The last row needs only its pixel bytes, not the full stride: width 4, stride 16 and size 40
    // give (40 - 8) / 16 + 1 = 3 rows. The early return keeps the unsigned subtraction from
    // wrapping.
    const std::size_t rowBytes = 2 * static_cast<std::size_t>(source.width);
    if (source.size < rowBytes) return 0;
    return (source.size - rowBytes) / source.stride + 1;
}

}  // namespace

// Any type other than the two listed is treated as UYVY.
PackedOrder PackedOrderOf(std::int32_t pictureType) {
    return pictureType == kPictureTypeYuy2 || pictureType == kPictureTypeYuy216
               ? PackedOrder::kYuy2
               : PackedOrder::kUyvy;
}

// Holds each chroma value's share of a colour, times kScale: 140200 stands for 1.402. The green
// entries use 128 - s, so that StoreBgrPixel can add every term.
ConversionTables BuildConversionTables() {
    ConversionTables tables;
    for (int s = 0; s < 256; ++s) {
        tables.vToRed[s] = 140200 * (s - 128);
        tables.uToGreen[s] = 34414 * (128 - s);
        tables.vToGreen[s] = 71414 * (128 - s);
        tables.uToBlue[s] = 177200 * (s - 128);
    }
    return tables;
}

// Built on first use and then shared; the language makes this initialisation thread-safe.
const ConversionTables& StandardConversionTables() {
    static const ConversionTables tables = BuildConversionTables();
    return tables;
}

// Expects luma already multiplied by kScale. The division truncates toward zero, and clamping
// follows. Y 75, U 86, V 255 gives blue 0, green -1 clamped to 0, and red 25305400 / 100000 = 253.
std::uint8_t* StoreBgrPixel(const ConversionTables& tables, std::uint8_t* destination,
                            std::int32_t scaledY, int u, int v) {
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
    // A mismatch or missing buffer returns silently and leaves the destination untouched.
    if (source.width != destination.width || source.height != destination.height) return;
    if (!destination.IsComplete() || source.pixels == nullptr) return;
    const int width = source.width;
    if (source.stride < 2 * static_cast<std::size_t>(width)) return;

    const ConversionTables& tables = StandardConversionTables();
    const PackedOrder order = PackedOrderOf(pictureType);
    const OrderOffsets at = OffsetsOf(order);
    const RowKernel rowKernel = RowKernelFor(kernel, order);
    // Separate from rowKernel because rows with effects reach the kernel in UYVY order even when
    // the source is YUY2.
    const RowKernel effectKernel = RowKernelFor(kernel, PackedOrder::kUyvy);
    const int pairs = width / 2;
    // A short source buffer converts only its complete rows; the destination rows for the others
    // are not written.
    const std::size_t rows = std::min(RowsInside(source), static_cast<std::size_t>(source.height));
    for (std::size_t row = 0; row < rows; ++row) {
        const std::uint8_t* sourceRow = source.pixels + row * source.stride;
        // Bottom-up: the first frame row becomes the last row in memory.
        std::uint8_t* destinationRow =
            destination.pixels +
            (static_cast<std::size_t>(destination.height) - 1 - row) * destination.stride;
        if (effects.AnyOn()) {
            ConvertRowWithEffects(effects, at, effectKernel, sourceRow, destinationRow, pairs);
        } else {
            rowKernel(sourceRow, destinationRow, static_cast<std::size_t>(pairs));
        }
        // Halving the width dropped the odd pixel, so neither branch above has written it.
        if (width % 2 != 0) {
            ConvertLonePixel(tables, effects, at, sourceRow, destinationRow, width);
        }
    }
}

// Coordinates start at 1 with y = 1 as the top line, which lies last in memory: at height 480 it
// is row 479.
std::optional<PixelColor> GetPixelColor(const ConstBgrPicture& picture, int x, int y) {
    if (!picture.IsComplete()) return std::nullopt;
    if (x < 1 || x > picture.width || y < 1 || y > picture.height) return std::nullopt;
    const std::uint8_t* pixel = picture.pixels +
                                static_cast<std::size_t>(picture.height - y) * picture.stride +
                                3 * static_cast<std::size_t>(x - 1);
    const int b = pixel[0];
    const int g = pixel[1];
    const int r = pixel[2];
    // Weights are in thousandths. Red 253 alone gives luma 75, blue difference 128 - 42 = 86 and
    // red difference 128 + 126 = 254.
    const int luma = std::clamp((299 * r + 587 * g + 114 * b) / 1000, 0, 255);
    const int blueDifference = std::clamp(128 + (-169 * r - 331 * g + 500 * b) / 1000, 0, 255);
    const int redDifference = std::clamp(128 + (500 * r - 419 * g - 81 * b) / 1000, 0, 255);
    PixelColor color;
    // Packs as 0xRRGGBB and 0xYYUUVV: the red above gives 0xFD0000 and 0x4B56FE.
    color.rgb = static_cast<std::uint32_t>(r * 65536 + g * 256 + b);
    color.yuv = static_cast<std::uint32_t>(luma * 65536 + blueDifference * 256 + redDifference);
    return color;
}

}  // namespace zepsam
