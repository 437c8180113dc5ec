// SPDX-License-Identifier: LGPL-2.1-or-later
// The binarise and level views in every kernel against their definition, and the lane arithmetic
// the vector kernels run them by.
#include "picture/display_effects.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "picture/colour_conversion.h"
#include "picture/conversion_kernels.h"

namespace zep3d::picture::test {
namespace {

struct Layout {
    int y0, u, y1, v;  // byte offsets inside a pair
};

Layout LayoutOf(PackedOrder order) {
    return order == PackedOrder::kYuy2 ? Layout{0, 1, 2, 3} : Layout{1, 0, 3, 2};
}

// A frame in which the pairs run through every (Y0, Y1), with chroma that changes from pair to
// pair, so that a kernel which kept any of it, or mixed up the two luma samples, shows.
std::vector<std::uint8_t> EveryLumaPairFrame(int width, int height, PackedOrder order) {
    const Layout at = LayoutOf(order);
    const int pairs = width / 2;
    std::vector<std::uint8_t> frame(2 * static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        std::uint8_t* line = &frame[2 * static_cast<std::size_t>(width) * row];
        for (int i = 0; i < pairs; ++i) {
            const int p = row * pairs + i;
            line[4 * i + at.y0] = static_cast<std::uint8_t>(p % 256);
            line[4 * i + at.y1] = static_cast<std::uint8_t>(p / 256 % 256);
            line[4 * i + at.u] = static_cast<std::uint8_t>(p * 37 + 11);
            line[4 * i + at.v] = static_cast<std::uint8_t>(p * 101 + 5);
        }
        if (width % 2 != 0) {
            line[2 * (width - 1) + at.y0] = static_cast<std::uint8_t>(row * 53 + 250);
            line[2 * (width - 1) + 1 - at.y0] = static_cast<std::uint8_t>(row * 7);  // not read
        }
    }
    return frame;
}

// The picture by the definition: each pair's samples changed by ApplyDisplayEffects, then one
// StoreBgrPixel per pixel; the lone last pixel of an odd row takes its own luma and the chroma
// of the pair before it. Rows bottom-up.
std::vector<std::uint8_t> ReferencePicture(const std::vector<std::uint8_t>& frame, int width,
                                           int height, PackedOrder order,
                                           const DisplayEffects& effects) {
    const Layout at = LayoutOf(order);
    const ConversionTables& tables = StandardConversionTables();
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    std::vector<std::uint8_t> picture(rowBytes * height);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = &frame[2 * static_cast<std::size_t>(width) * row];
        std::uint8_t* out = &picture[rowBytes * (height - 1 - row)];
        for (int i = 0; i < width / 2; ++i) {
            const std::uint8_t* group = line + 4 * i;
            PairSamples pair{group[at.y0], group[at.u], group[at.y1], group[at.v]};
            ApplyDisplayEffects(effects, pair);
            out = StoreBgrPixel(tables, out, 100000 * pair.y0, pair.u, pair.v);
            out = StoreBgrPixel(tables, out, 100000 * pair.y1, pair.u, pair.v);
        }
        if (width % 2 != 0) {
            const int luma = line[2 * (width - 1) + at.y0];
            const std::uint8_t* previous = line + 2 * (width - 1) - 4;
            PairSamples pair{luma, previous[at.u], luma, previous[at.v]};
            ApplyDisplayEffects(effects, pair);
            StoreBgrPixel(tables, out, 100000 * pair.y0, pair.u, pair.v);
        }
    }
    return picture;
}

// Where two pictures first differ, as text; empty when they are equal.
std::string FirstDifference(const std::vector<std::uint8_t>& got,
                            const std::vector<std::uint8_t>& want, int width, int height) {
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (got[i] == want[i]) continue;
        const std::size_t pixel = i / 3;
        return "picture row " + std::to_string(pixel / width) + " of " + std::to_string(height) +
               ", column " + std::to_string(pixel % width) + ": " + std::to_string(got[i]) +
               " instead of " + std::to_string(want[i]);
    }
    return {};
}

struct EffectSetting {
    const char* name;
    bool binariseOn;
    std::int32_t binariseThreshold;
    bool levelOn;
    std::int32_t levelStep;
    std::int32_t levelThreshold;

    DisplayEffects Effects() const {
        DisplayEffects effects;
        effects.binariseOn = binariseOn;
        effects.binariseThreshold = binariseThreshold;
        effects.levelOn = levelOn;
        effects.levelStep = levelStep;
        effects.levelThreshold = levelThreshold;
        return effects;
    }
};

// Defaults, and thresholds and steps at their edges and beyond (the settings file may hold any
// 32-bit value).
constexpr EffectSetting kSettings[] = {
    {"binarise", true, 180, false, 20, 230},
    {"binarise threshold 0", true, 0, false, 20, 230},
    {"binarise threshold 255", true, 255, false, 20, 230},
    {"binarise threshold -5 (all white)", true, -5, false, 20, 230},
    {"binarise threshold 300 (all black)", true, 300, false, 20, 230},
    {"level", false, 180, true, 20, 230},
    {"level step 1", false, 180, true, 1, 230},
    {"level step 0 taken as 1", false, 180, true, 0, 230},
    {"level step -7 taken as 1", false, 180, true, -7, 230},
    {"level step 7, threshold 150", false, 180, true, 7, 150},
    {"level step 255", false, 180, true, 255, 230},
    {"level step 1000 (all 0)", false, 180, true, 1000, 230},
    {"level threshold 0", false, 180, true, 20, 0},
    {"level threshold 255 (nothing marked)", false, 180, true, 1, 255},
    {"level threshold -1 (all marked)", false, 180, true, 20, -1},
    {"level step INT_MAX, threshold INT_MIN", false, 180, true, INT_MAX, INT_MIN},
    {"binarise then level", true, 180, true, 20, 230},
    {"binarise then level, step 255, threshold 254", true, 180, true, 255, 254},
    {"binarise then level, step 1, threshold 255", true, 0, true, 1, 255},
    {"binarise 255 then level threshold 0", true, 255, true, 3, 0},
};

TEST(DisplayEffectKernels, EveryKernelMatchesTheDefinition) {
    struct Shape {
        int width, height;
    };
    // 263 pairs a row (whole steps of every kernel and a tail of 7) over 250 rows hold every
    // (Y0, Y1); a lone pixel ends each row. 18 pairs: shorter than one AVX-512 step.
    const Shape shapes[] = {{527, 250}, {37, 4}};
    for (const Shape& shape : shapes) {
        for (PackedOrder order : {PackedOrder::kUyvy, PackedOrder::kYuy2}) {
            const std::int32_t type =
                order == PackedOrder::kYuy2 ? ZEP3D_PICTURE_YUY2 : ZEP3D_PICTURE_UYVY;
            const std::vector<std::uint8_t> frame =
                EveryLumaPairFrame(shape.width, shape.height, order);
            std::vector<std::uint8_t> picture(3 * frame.size() / 2);
            for (const EffectSetting& setting : kSettings) {
                const std::vector<std::uint8_t> want =
                    ReferencePicture(frame, shape.width, shape.height, order, setting.Effects());
                for (ConversionKernel kernel : kAllConversionKernels) {
                    if (!KernelSupported(kernel)) continue;
                    std::fill(picture.begin(), picture.end(), 0xEE);
                    ConvertFrameToBgr(
                        setting.Effects(),
                        BgrPicture::Tight(picture.data(), picture.size(), shape.width,
                                          shape.height),
                        PackedFrame::Tight(frame.data(), frame.size(), shape.width, shape.height),
                        type, kernel);
                    EXPECT_EQ(FirstDifference(picture, want, shape.width, shape.height), "")
                        << setting.name << ", " << KernelName(kernel) << ", "
                        << (order == PackedOrder::kYuy2 ? "YUY2" : "UYVY") << ", " << shape.width
                        << "x" << shape.height;
                }
            }
        }
    }
}

// The vector kernels leave effects whose lane arithmetic is not exact to the portable kernel, so
// the comparison above would pass even then: every setting must have exact lanes.
TEST(DisplayEffectKernels, LaneArithmeticIsExactForEveryStepAndThreshold) {
    std::vector<std::int32_t> steps = {INT_MIN, -1, 0, 65535, 65536, 65537, INT_MAX};
    for (std::int32_t step = 1; step <= 300; ++step) steps.push_back(step);
    const std::int32_t thresholds[] = {INT_MIN, -2, -1, 0, 1, 128, 254, 255, 256, INT_MAX};
    for (bool binariseOn : {false, true}) {
        for (std::int32_t step : steps) {
            for (std::int32_t threshold : thresholds) {
                DisplayEffects effects;
                effects.binariseOn = binariseOn;
                effects.binariseThreshold = threshold;
                effects.levelOn = true;
                effects.levelStep = step;
                effects.levelThreshold = threshold;
                EXPECT_TRUE(PrepareSampleEffects(effects).lanesExact)
                    << "binarise " << binariseOn << " step " << step << " threshold " << threshold;
            }
        }
    }
    DisplayEffects binariseOnly;
    binariseOnly.binariseOn = true;
    for (std::int32_t threshold : thresholds) {
        binariseOnly.binariseThreshold = threshold;
        EXPECT_TRUE(PrepareSampleEffects(binariseOnly).lanesExact) << "threshold " << threshold;
    }
}

}  // namespace
}  // namespace zep3d::picture::test
