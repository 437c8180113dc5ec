// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole-frame conversion: byte orders, row order, display effects and buffer bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/colour_conversion.h"

namespace zep3d::picture::test {
namespace {

// A heap block of exactly the requested size, so AddressSanitizer sees any access past it.
struct ExactBuffer {
    // In the initialisers and the body, size means the parameter, which hides the member of the
    // same name.
    explicit ExactBuffer(std::size_t size, std::uint8_t fill = 0)
        : bytes(std::make_unique<std::uint8_t[]>(size)), size(size) {
        std::fill_n(bytes.get(), size, fill);
    }
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size;
    // Widens the bytes to int so that they compare directly with lists of int literals and print
    // as numbers on failure. Nothing checks the range: offset + count must not exceed size.
    std::vector<int> At(std::size_t offset, std::size_t count) const {
        return {bytes.get() + offset, bytes.get() + offset + count};
    }
};

// Runs one conversion with source and picture each in its own exact block. The frame's real size
// is passed on even when it is too short for width and height, which the short-source test relies
// on. No row order is passed, so the result has the last frame row first.
ExactBuffer Convert(const std::vector<std::uint8_t>& frame, int width, int height, int type,
                    const DisplayEffects& effects = {}, ConversionKernel kernel = BestKernel()) {
    ExactBuffer source(frame.size());
    std::copy(frame.begin(), frame.end(), source.bytes.get());
    ExactBuffer picture(3 * static_cast<std::size_t>(width) * height, 0xEE);
    ConvertFrameToBgr(effects, BgrPicture::Tight(picture.bytes.get(), picture.size, width, height),
                      PackedFrame::Tight(source.bytes.get(), source.size, width, height), type,
                      kernel);
    return picture;
}

TEST(ConvertFrameToBgr, ByteOrderFollowsThePictureType) {
    const std::vector<std::uint8_t> group = {0x80, 0x10, 0x80, 0xEB};
    // UYVY: U 128, Y0 16, V 128, Y1 235 → two greys.
    for (int type : {ZEP3D_PICTURE_UYVY, ZEP3D_PICTURE_UYVY16, 2, -1, 99}) {
        EXPECT_EQ(Convert(group, 2, 1, type).At(0, 6),
                  (std::vector<int>{16, 16, 16, 235, 235, 235}))
            << "type " << type;
    }
    // YUY2: Y0 128, U 16, Y1 128, V 235.
    std::uint8_t expected[3];
    // Luma goes in scaled by 100000, chroma unscaled. Both luma samples are 128 in this order, so
    // one expected pixel serves for both.
    StoreBgrPixel(StandardConversionTables(), expected, 100000 * 128, 16, 235);
    for (int type : {ZEP3D_PICTURE_YUY2, ZEP3D_PICTURE_YUY216}) {
        const auto pixels = Convert(group, 2, 1, type).At(0, 6);
        EXPECT_EQ(pixels, (std::vector<int>{expected[0], expected[1], expected[2], expected[0],
                                            expected[1], expected[2]}));
    }
}

TEST(ConvertFrameToBgr, FirstFrameRowBecomesLastPictureRow) {
    const std::vector<std::uint8_t> frame = {128, 10,  128, 10,    // top row: Y 10
                                             128, 200, 128, 200};  // bottom row: Y 200
    // A picture row of two pixels takes 6 bytes, so offset 0 is the first row in memory and offset
    // 6 the second.
    const ExactBuffer picture = Convert(frame, 2, 2, ZEP3D_PICTURE_UYVY);
    EXPECT_EQ(picture.At(0, 3), (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(picture.At(6, 3), (std::vector<int>{10, 10, 10}));
}

TEST(ConvertFrameToBgr, TopDownKeepsTheFrameRowOrderWithTheSamePixels) {
    const int width = 6, height = 3;
    std::vector<std::uint8_t> frame(2 * width * height);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const DisplayEffects level{.levelOn = true};
    for (const DisplayEffects& effects : {DisplayEffects{}, level}) {
        const ExactBuffer bottomUp = Convert(frame, width, height, ZEP3D_PICTURE_UYVY, effects);
        ExactBuffer topDown(bottomUp.size, 0xEE);
        ConvertFrameToBgr(effects,
                          BgrPicture::Tight(topDown.bytes.get(), topDown.size, width, height),
                          PackedFrame::Tight(frame.data(), frame.size(), width, height),
                          ZEP3D_PICTURE_UYVY, BestKernel(), RowOrder::kTopDown);
        const std::size_t row = 3 * width;
        for (int y = 0; y < height; ++y) {
            // Rows are 18 bytes: top-down row 0 is compared with the bottom-up picture from byte
            // (3 - 1 - 0) * 18 = 36.
            EXPECT_EQ(topDown.At(y * row, row), bottomUp.At((height - 1 - y) * row, row)) << y;
        }
    }
}

TEST(ConvertFrameToBgr, EveryKernelGivesTheSameFrame) {
    const int width = 70, height = 3;  // 35 pairs: vector body plus tail for every width
    std::vector<std::uint8_t> frame(2 * width * height);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const auto scalar =
        Convert(frame, width, height, ZEP3D_PICTURE_YUY2, {}, ConversionKernel::kScalar);
    for (ConversionKernel kernel : kAllConversionKernels) {
        if (!KernelSupported(kernel)) continue;
        EXPECT_EQ(Convert(frame, width, height, ZEP3D_PICTURE_YUY2, {}, kernel).At(0, scalar.size),
                  scalar.At(0, scalar.size))
            << KernelName(kernel);
    }
}

struct EffectCase {
    const char* name;
    DisplayEffects effects;
    int y0, y1;
    std::vector<int> expected;  // both pixels, B G R
};

TEST(ConvertFrameToBgr, DisplayEffects) {
    DisplayEffects binarise;
    binarise.binariseOn = true;
    // The right sample alone decides the chroma both pixels share: lumas 200 and 250 turn the
    // whole pair reddish, while 250 and 100 give the greys 75 and 100.
    DisplayEffects level;
    level.levelOn = true;
    // With both on, level works on the binarised luma: 200 becomes 255, then 240, which is above
    // 230 and is drawn as 75.
    DisplayEffects both = binarise;
    both.levelOn = true;
    DisplayEffects zeroStep = level;
    zeroStep.levelStep = 0;
    DisplayEffects negativeStep = level;
    negativeStep.levelStep = -5;
    DisplayEffects binariseAtZero = binarise;
    binariseAtZero.binariseThreshold = 0;
    DisplayEffects binariseAtTop = binarise;
    binariseAtTop.binariseThreshold = 255;
    // With step 255 every luma except 255 rounds down to 0, so 254 ends as 0 while 255 still
    // passes the threshold of 230 and reddens the pair.
    DisplayEffects widestStep = level;
    widestStep.levelStep = 255;
    DisplayEffects neverMarked = level;
    neverMarked.levelStep = 1;
    neverMarked.levelThreshold = 255;
    // Binarising gives 255 only above the threshold: with 180, luma 180 becomes 0 and 181 becomes
    // 255. Level first rounds luma down to a multiple of the step, then compares: with step 20 and
    // threshold 230, 239 becomes 220 and stays grey, while 250 becomes 240 and is drawn with luma
    // 75.
    const EffectCase cases[] = {
        {"binarise at and above threshold", binarise, 180, 181, {0, 0, 0, 255, 255, 255}},
        {"level below threshold stays grey", level, 239, 45, {220, 220, 220, 40, 40, 40}},
        {"level marks the pair from the right", level, 200, 250, {125, 123, 255, 0, 0, 253}},
        {"level left above, right below", level, 250, 100, {75, 75, 75, 100, 100, 100}},
        {"binarise then level", both, 200, 10, {75, 75, 75, 0, 0, 0}},
        {"step 0 is taken as 1", zeroStep, 231, 17, {75, 75, 75, 17, 17, 17}},
        {"negative step is taken as 1", negativeStep, 229, 17, {229, 229, 229, 17, 17, 17}},
        {"binarise threshold 0", binariseAtZero, 0, 1, {0, 0, 0, 255, 255, 255}},
        {"binarise threshold 255", binariseAtTop, 255, 254, {0, 0, 0, 0, 0, 0}},
        {"level step 255", widestStep, 254, 255, {0, 0, 178, 0, 0, 253}},
        {"level threshold 255 marks nothing",
         neverMarked,
         255,
         254,
         {255, 255, 255, 254, 254, 254}},
    };
    for (const EffectCase& c : cases) {
        // A strongly coloured pair: the effects replace its chroma.
        const std::vector<std::uint8_t> frame = {30, static_cast<std::uint8_t>(c.y0), 220,
                                                 static_cast<std::uint8_t>(c.y1)};
        EXPECT_EQ(Convert(frame, 2, 1, ZEP3D_PICTURE_UYVY, c.effects).At(0, 6), c.expected)
            << c.name;
    }
}

TEST(ConvertFrameToBgr, EffectsOnWideRowsMatchPairByPair) {
    // Rows of many vector steps and a tail, in both byte orders.
    const int width = 1202;
    std::vector<std::uint8_t> frame(2 * width);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 37 + 11);
    DisplayEffects effects;
    effects.levelOn = true;
    // The threshold 150 is no multiple of 7: luma 153 rounds down to 147 and stays unmarked, 154
    // stays 154 and is marked. A kernel that compared the unrounded sample would differ here.
    effects.levelStep = 7;
    effects.levelThreshold = 150;
    for (int type : {ZEP3D_PICTURE_UYVY, ZEP3D_PICTURE_YUY2}) {
        const ExactBuffer picture = Convert(frame, width, 1, type, effects);
        for (int pair = 0; pair < width / 2; ++pair) {
            const std::vector<std::uint8_t> group(frame.begin() + 4 * pair,
                                                  frame.begin() + 4 * pair + 4);
            // A pair does not depend on its neighbours, so its four frame bytes converted alone
            // must give the same six picture bytes. ASSERT stops at the first differing pair
            // instead of reporting up to 601.
            ASSERT_EQ(picture.At(6 * pair, 6), Convert(group, 2, 1, type, effects).At(0, 6))
                << "type " << type << " pair " << pair;
        }
    }
}

TEST(ConvertFrameToBgr, OddWidthReadsOnlyTheFrameAndRepeatsThePreviousChroma) {
    // Width 3: one pair and a lone pixel per row; rows of 6 bytes, back to back.
    const std::vector<std::uint8_t> frame = {30, 100, 220, 110, 0, 120,  // row 0
                                             30, 100, 220, 110, 0, 120};
    for (bool effectOn : {false, true}) {
        DisplayEffects effects;
        effects.levelOn = effectOn;
        effects.levelThreshold = 255;  // quantises luma only
        effects.levelStep = 1;
        const ExactBuffer picture = Convert(frame, 3, 2, ZEP3D_PICTURE_UYVY, effects);
        std::uint8_t lone[3];
        // The lone pixel's bytes are 0 and 120; the 0 in its chroma place must give way to U 30
        // and V 220 of the pair before. With level on, step 1 keeps luma 120 and nothing passes
        // 255, so the chroma is the neutral 128.
        StoreBgrPixel(StandardConversionTables(), lone, 100000 * 120, effectOn ? 128 : 30,
                      effectOn ? 128 : 220);
        EXPECT_EQ(picture.At(6, 3), (std::vector<int>{lone[0], lone[1], lone[2]}));
        // Picture rows are 9 bytes without padding, so the second lone pixel starts at 9 + 6 = 15.
        EXPECT_EQ(picture.At(15, 3), picture.At(6, 3));
    }
    // Width 1: the lone pixel has no pair before it and is drawn grey from its own luma.
    EXPECT_EQ(Convert({5, 77}, 1, 1, ZEP3D_PICTURE_UYVY).At(0, 3), (std::vector<int>{77, 77, 77}));
    // In YUY2 order luma comes first, so the 5 is the unpaired chroma byte and must not tint the
    // pixel.
    EXPECT_EQ(Convert({77, 5}, 1, 1, ZEP3D_PICTURE_YUY2).At(0, 3), (std::vector<int>{77, 77, 77}));
}

TEST(ConvertFrameToBgr, ShortSourceConvertsOnlyWholeRowsInside) {
    // A frame sized at one byte per pixel (as for picture type 2) holds half the rows.
    const int width = 4, height = 4;
    // These 16 bytes hold two rows of 4 pixels at 2 bytes each. Bottom-up, frame rows 0 and 1 land
    // in picture rows 3 and 2, bytes 24 to 47.
    std::vector<std::uint8_t> frame(width * height, 128);
    const ExactBuffer picture = Convert(frame, width, height, 2);
    const std::size_t row = 3 * width;
    EXPECT_EQ(picture.At(2 * row, 2 * row), std::vector<int>(2 * row, 128));  // frame rows 0, 1
    EXPECT_EQ(picture.At(0, 2 * row), std::vector<int>(2 * row, 0xEE));       // untouched
}

TEST(ConvertFrameToBgr, WritesNothingWhenThePictureDoesNotFit) {
    std::vector<std::uint8_t> frame(2 * 4 * 2, 128);
    ExactBuffer source(frame.size());
    std::copy(frame.begin(), frame.end(), source.bytes.get());
    // One byte short of the 24 that 4 x 2 pixels need: the whole conversion is refused, not just
    // the row that would overrun.
    ExactBuffer small(3 * 4 * 2 - 1, 0xEE);
    ConvertFrameToBgr({}, BgrPicture::Tight(small.bytes.get(), small.size, 4, 2),
                      PackedFrame::Tight(source.bytes.get(), source.size, 4, 2), 0);
    ExactBuffer other(3 * 4 * 2, 0xEE);
    // Frame and picture have equally many pixels but different shapes, 2 x 4 against 4 x 2, so
    // comparing byte counts alone would let this through.
    ConvertFrameToBgr({}, BgrPicture::Tight(other.bytes.get(), other.size, 4, 2),
                      PackedFrame::Tight(source.bytes.get(), source.size, 2, 4), 0);
    // An empty picture without a buffer has to pass as a call with nothing to do; returning from
    // it is the test.
    ConvertFrameToBgr({}, BgrPicture::Tight(nullptr, 0, 0, 0),
                      PackedFrame::Tight(source.bytes.get(), source.size, 0, 0), 0);
    EXPECT_EQ(small.At(0, small.size), std::vector<int>(small.size, 0xEE));
    EXPECT_EQ(other.At(0, other.size), std::vector<int>(other.size, 0xEE));
}

}  // namespace
}  // namespace zep3d::picture::test
