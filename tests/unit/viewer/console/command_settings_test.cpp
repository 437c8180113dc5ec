// SPDX-License-Identifier: LGPL-2.1-or-later
// The command settings' window-free rules: the time-out field, the register bits, the types shown.
#include "viewer/console/command_settings.h"

#include <gtest/gtest.h>

namespace zep3d::viewer {
namespace {

TEST(CommandSettings, TimeoutFieldReadsALeadingDecimalNumber) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    const std::string huge(300, '9');
    const Case cases[] = {
        {"", 0},          {"   ", 0},         {"7", 7},
        {"  12", 12},     {"12abc", 12},      {"+5", 5},
        {"-0", 0},        {"000042", 42},     {"2147483647", 2147483647},
        {"-3", {}},       {"abc", {}},        {"-", {}},
        {"+", {}},        {"2147483648", {}}, {huge.c_str(), {}},
        {"\xC3\xA9", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseTimeoutText(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(CommandSettings, RegisterBitsFollowTheChoicesAndKeepTheOtherBits) {
    // Input mode: set for the 16-bit types and unknown codes, cleared for UYVY and YUY2.
    EXPECT_EQ(InputModeRegister(0x05, 10), 0x45);
    EXPECT_EQ(InputModeRegister(0xC5, 3), 0x85);
    EXPECT_EQ(InputModeRegister(0x40, 0), 0x00);
    EXPECT_EQ(InputModeRegister(0x00, 8), 0x40);
    EXPECT_EQ(InputModeRegister(0x00, 5), 0x40);
    EXPECT_EQ(FormatWord(0x45), 6u);
    EXPECT_EQ(FormatWord(0x85), 2u);
    // Sync polarity: set only for a checked box.
    EXPECT_EQ(SyncPolarityRegister(0x7F, 0), 0x3F);
    EXPECT_EQ(SyncPolarityRegister(0x00, 1), 0x40);
    EXPECT_EQ(SyncPolarityRegister(0x40, 1), 0x40);
}

TEST(CommandSettings, OnlyTheFourPictureTypesAreShown) {
    for (int code : {0, 3, 8, 10}) {
        EXPECT_EQ(ShownPictureType(code), code);
    }
    for (int code : {5, -1, 2, 11}) {
        EXPECT_EQ(ShownPictureType(code), 0);
    }
}

}  // namespace
}  // namespace zep3d::viewer
