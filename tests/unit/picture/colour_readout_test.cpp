// SPDX-License-Identifier: LGPL-2.1-or-later
// The colour bar's read-out: the pointer's place in the view and the texts of a colour.
#include "picture/colour_readout.h"

#include <gtest/gtest.h>

namespace zep3d::picture::test {
namespace {

// Checks the two halves of the read-out separately: turning a pointer position into view
// coordinates, and turning a packed colour into three texts. Both are called directly with fixed
// values, with no window or picture involved.
TEST(ColourReadout, PositionCountsFromOneStrictlyInsideTheView) {
    const ViewBounds view{10, 20, 110, 70};
    struct Case {
        int x, y;
        std::optional<std::pair<int, int>> expected;
    };
    // The edges themselves are outside, so x from 11 to 109 maps to 1 to 99, and y from 21 to 69
    // maps to 1 to 49.
    const Case cases[] = {
        {11, 21, {{1, 1}}}, {109, 69, {{99, 49}}}, {10, 30, {}}, {110, 30, {}},
        {50, 20, {}},       {50, 70, {}},          {0, 0, {}},   {-5, 30, {}},
    };
    for (const Case& c : cases) {
        const auto position = PositionInView(c.x, c.y, view);
        ASSERT_EQ(position.has_value(), c.expected.has_value()) << c.x << "," << c.y;
        if (position) {
            EXPECT_EQ(std::make_pair(position->x, position->y), *c.expected);
        }
    }
    EXPECT_EQ(FormatViewPosition({1, 1}), "x:1 y:1");
}

TEST(ColourReadout, BytesInDecimalOrUpperCaseHexadecimal) {
    using Texts = std::array<std::string, 3>;
    EXPECT_EQ(FormatColourBytes(0xFF0000, false), (Texts{"255", "0", "0"}));
    // Texts run red, green, blue from the higher byte down, and a zero byte is "0", without a
    // leading zero.
    EXPECT_EQ(FormatColourBytes(0xFF0000, true), (Texts{"FF", "0", "0"}));
    EXPECT_EQ(FormatColourBytes(0x4C55FF, false), (Texts{"76", "85", "255"}));
    EXPECT_EQ(FormatColourBytes(0x4C55FF, true), (Texts{"4C", "55", "FF"}));
    EXPECT_EQ(FormatColourBytes(0xAB0A0B0C, true), (Texts{"A", "B", "C"}));  // top byte ignored
}

}  // namespace
}  // namespace zep3d::picture::test
