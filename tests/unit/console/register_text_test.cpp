// Typed hexadecimal fields and the information panel's figures.
#include "register_text.h"

#include <gtest/gtest.h>

namespace zepsam {
namespace {

// Checks typed hexadecimal fields turning into numbers or nothing, and register values turning
// into the strings of the panel.
TEST(HexFieldTest, AcceptsOnlyPlainHexDigits) {
    // Digits beyond 32 bits fall off the top, so 123456789 keeps 0x23456789 and is not refused.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"3c", 0x3c},           {"0A", 0x0a},         {"ff", 0xff},
        {"1234", 0x1234},       {"100", 0x100},       {"123456789", 0x23456789},
        {"0x3c", std::nullopt}, {"", std::nullopt},   {"3c ", std::nullopt},
        {" 3c", std::nullopt},  {"-1", std::nullopt}, {"3g", std::nullopt},
    };
    for (const auto& [field, expected] : cases) EXPECT_EQ(ParseHexField(field), expected) << field;
}

TEST(RegisterTextTest, FormatsPanelFigures) {
    EXPECT_EQ(FormatRegisterValue(0x05), "05");
    EXPECT_EQ(FormatRegisterValue(0x0a), "0A");

    // The hexadecimal digits are read as a decimal number and divided by 100: 0x0102 reads as 102
    // and shows 1.02.
    EXPECT_EQ(FormatVersion(0x0102), "1.02");
    EXPECT_EQ(FormatVersion(0x0021), "0.21");
    EXPECT_EQ(FormatVersion(0x0310), "3.10");
    EXPECT_EQ(FormatVersion(0x001A), "0.01");  // "1a" reads as 1
    EXPECT_EQ(FormatVersion(0), "0.00");
    EXPECT_EQ(FormatVersion(0xFFFFFFFF), "0.00");  // no decimal number at all

    // The lowest byte comes first: 0x000F4240 is 1000000. The value is signed, so four 0xFF bytes
    // give -1.
    EXPECT_EQ(PllValue(0x40, 0x42, 0x0F, 0x00), 1000000);
    EXPECT_EQ(FormatPll(PllValue(0x40, 0x42, 0x0F, 0x00)), "1000000");
    // Short values are padded with zeros to six digits.
    EXPECT_EQ(FormatPll(5), "000005");
    EXPECT_EQ(PllValue(0xFF, 0xFF, 0xFF, 0xFF), -1);
    EXPECT_EQ(FormatBoardVersion(3), "03");
    EXPECT_EQ(FormatBoardVersion(255), "255");
}

}  // namespace
}  // namespace zepsam
