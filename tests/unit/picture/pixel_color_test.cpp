// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading one display picture pixel back as packed RGB and YUV.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture/colour_conversion.h"

namespace zep3d::picture::test {
namespace {

std::uint32_t Packed(int a, int b, int c) { return a * 65536u + b * 256u + c; }

std::optional<PixelColor> ColourOf(int r, int g, int b) {
    const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                   static_cast<std::uint8_t>(r)};
    return GetPixelColor(ConstBgrPicture::Tight(pixel, 3, 1, 1), 1, 1);
}

TEST(GetPixelColor, ReverseArithmetic) {
    struct Case {
        int r, g, b;
        std::uint32_t yuv;
    };
    const Case cases[] = {
        {0, 0, 0, Packed(0, 128, 128)},   {255, 255, 255, Packed(255, 128, 128)},
        {255, 0, 0, Packed(76, 85, 255)}, {0, 0, 255, Packed(29, 255, 108)},
        {1, 0, 0, Packed(0, 128, 128)},  // −0.169 truncates toward zero
    };
    for (const Case& c : cases) {
        const auto colour = ColourOf(c.r, c.g, c.b);
        ASSERT_TRUE(colour.has_value());
        EXPECT_EQ(colour->rgb, Packed(c.r, c.g, c.b));
        EXPECT_EQ(colour->yuv, c.yuv) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(GetPixelColor, PositionsAreOneBasedFromTheTopLeftOfABottomUpPicture) {
    const int width = 3, height = 2;
    std::vector<std::uint8_t> bytes(3 * width * height);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const auto picture = ConstBgrPicture::Tight(bytes.data(), bytes.size(), width, height);
    // (1, 1): first pixel of the last row in memory; (w, h): last pixel of the first row.
    EXPECT_EQ(GetPixelColor(picture, 1, 1)->rgb, Packed(11, 10, 9));
    EXPECT_EQ(GetPixelColor(picture, width, height)->rgb, Packed(8, 7, 6));
    for (auto [x, y] : {std::pair{0, 1}, {width + 1, 1}, {1, 0}, {1, height + 1}}) {
        EXPECT_FALSE(GetPixelColor(picture, x, y).has_value()) << x << "," << y;
    }
    EXPECT_FALSE(GetPixelColor(ConstBgrPicture::Tight(nullptr, 0, 0, 0), 1, 1).has_value());
    // A buffer shorter than its picture claims is not read.
    EXPECT_FALSE(GetPixelColor(ConstBgrPicture::Tight(bytes.data(), 17, width, height), 1, 1));
}

}  // namespace
}  // namespace zep3d::picture::test
