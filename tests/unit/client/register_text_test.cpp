// SPDX-License-Identifier: LGPL-2.1-or-later
// Typed hexadecimal fields and the information panel's figures.
#include "client/register_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace zep3d::client::test {
namespace {

TEST(HexFieldTest, AcceptsOnlyPlainHexDigits) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"3c", 0x3c},           {"0A", 0x0a},         {"ff", 0xff},
        {"1234", 0x1234},       {"100", 0x100},       {"123456789", 0x23456789},
        {"0x3c", std::nullopt}, {"", std::nullopt},   {"3c ", std::nullopt},
        {" 3c", std::nullopt},  {"-1", std::nullopt}, {"3g", std::nullopt},
    };
    for (const auto& [field, expected] : cases) EXPECT_EQ(ParseHexField(field), expected) << field;
    // At most 255 characters; a longer field is refused, not cut.
    EXPECT_EQ(ParseHexField(std::string(kHexFieldMaxChars - 2, '0') + "3c"), 0x3cu);
    EXPECT_EQ(ParseHexField(std::string(kHexFieldMaxChars - 1, '0') + "3c"), std::nullopt);
}

TEST(RegisterTextTest, FormatsPanelFigures) {
    EXPECT_EQ(FormatRegisterValue(0x05), "05");
    EXPECT_EQ(FormatRegisterValue(0x0a), "0A");

    EXPECT_EQ(FormatVersion(0x0102), "1.02");
    EXPECT_EQ(FormatVersion(0x0021), "0.21");
    EXPECT_EQ(FormatVersion(0x0310), "3.10");
    EXPECT_EQ(FormatVersion(0x001A), "0.01");  // "1a" reads as 1
    EXPECT_EQ(FormatVersion(0), "0.00");
    EXPECT_EQ(FormatVersion(0xFFFFFFFF), "0.00");  // no decimal number at all
    // Hexadecimal e reads as an exponent: 1e5 / 100, a 299-digit figure, and out of range.
    EXPECT_EQ(FormatVersion(0x1e5), "1000.00");
    const std::string huge = FormatVersion(0x1e300);
    EXPECT_EQ(huge.size(), 299u + 3u);
    EXPECT_TRUE(huge.starts_with("1000000000000000") && huge.ends_with(".00")) << huge;
    EXPECT_EQ(FormatVersion(0x1e999), "inf");

    EXPECT_EQ(PllValue(0x40, 0x42, 0x0F, 0x00), 1000000);
    EXPECT_EQ(FormatPll(PllValue(0x40, 0x42, 0x0F, 0x00)), "1000000");
    EXPECT_EQ(FormatPll(5), "000005");
    EXPECT_EQ(PllValue(0xFF, 0xFF, 0xFF, 0xFF), -1);
    EXPECT_EQ(FormatBoardVersion(3), "03");
    EXPECT_EQ(FormatBoardVersion(255), "255");
}

// The toolkit runs the program in the user's locale; a version still shows with a point.
TEST(RegisterTextTest, VersionKeepsItsPointInACommaLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    }
    const std::string version = FormatVersion(0x0102);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(version, "1.02");
}

}  // namespace
}  // namespace zep3d::client::test
