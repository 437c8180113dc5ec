// SPDX-License-Identifier: LGPL-2.1-or-later
// Integer reading of profile values beyond what the file tests show, and safe cutting.
#include "settings/profile_value.h"

#include <gtest/gtest.h>

namespace zep3d::settings::test {
namespace {

TEST(ProfileValueTest, ReadsIntegersLikeTheProfileReader) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"", std::nullopt}, {"0", 0},   {"+7", 7}, {"-0x10", -16}, {"0o17", 15},
        {"0b101", 5},       {"0b2", 0}, {"08", 8}, {"--5", 0},     {"2147483648", INT32_MIN},
        {"\x01 5", 5},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ReadProfileInt(text), expected) << text;
}

TEST(ProfileValueTest, CutNeverSplitsACharacter) {
    EXPECT_EQ(CutText("ab\xE2\x82\xAC", 4), "ab");  // the euro sign needs three bytes
    EXPECT_EQ(CutText("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
    EXPECT_EQ(CutText("\x80\x80\x80\x80\x80", 2), "\x80\x80");  // not UTF-8: cut as bytes
}

}  // namespace
}  // namespace zep3d::settings::test
