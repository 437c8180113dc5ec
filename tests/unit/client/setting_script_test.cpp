// SPDX-License-Identifier: LGPL-2.1-or-later
// Setting-file scripts: line parsing and reading files as written on Windows.
#include "client/setting_script.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <vector>

namespace zep3d::client::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes DataOf(const SettingLine& line) { return Bytes(line.data().begin(), line.data().end()); }

struct LineCase {
    std::string line;
    SettingLineKind kind;
    Bytes bytes = {};
    std::uint32_t wait = 0;
};

TEST(SettingLineTest, ParsesEachKindOfLine) {
    using K = SettingLineKind;
    const LineCase cases[] = {
        {"# sensor init\n", K::kIgnored},
        {";3c,30\n", K::kIgnored},
        {"\n", K::kIgnored},
        {"5\n", K::kIgnored},        // two characters with the line end
        {"12", K::kIgnored},         // last line without a line end
        {"12\n", K::kData, {0x12}},  // an empty write to slave 0x12
        {"   \n", K::kIgnored},      // blanks only
        {"3C,30,08,82\n", K::kData, {0x3c, 0x30, 0x08, 0x82}},
        {"3c,3008,82\n", K::kData, {0x3c, 0x30, 0x08, 0x82}},
        {"78,0a,ff", K::kData, {0x78, 0x0a, 0xff}},
        {"0x3c, 0X0A,\tFF \n", K::kData, {0x3c, 0x0a, 0xff}},
        {"3c,100\n", K::kData, {0x3c, 0x01, 0x00}},
        {"3c,0000ff\n", K::kData, {0x3c, 0xff}},           // leading zeros: still one byte
        {"3c,123456\n", K::kData, {0x3c, 0x34, 0x56}},     // bits above 15 dropped
        {"3c,100000000\n", K::kData, {0x3c, 0x00, 0x00}},  // beyond 32 bits: still two bytes
        {"3c,30 ; set\n", K::kData, {0x3c, 0x30}},
        {"3c,30,08,\n", K::kData, {0x3c, 0x30, 0x08}},  // trailing comma adds nothing
        {std::string("3c,30\0,40\n", 9), K::kData, {0x3c, 0x30}},
        {" # indented\n", K::kInvalid},
        {"3c,,08\n", K::kInvalid},
        {"3c,zz\n", K::kInvalid},
        {"3c,-1\n", K::kInvalid},
        {"WAIT,100\n", K::kWait, {}, 100},
        {"wt,20\r\n", K::kWait, {}, 20},
        {"wait, 50ms\n", K::kWait, {}, 50},
        {"wait\n", K::kWait, {}, 0},
        {"wt,\n", K::kWait, {}, 0},
        {"wait,-5\n", K::kWait, {}, 0},
        {"wait,99999999999999\n", K::kWait, {}, INT_MAX},
        {"3c,30 wait,5\n", K::kWait, {}, 30},  // the number behind the first comma
    };
    for (const LineCase& c : cases) {
        const SettingLine parsed = ParseSettingLine(c.line);
        EXPECT_EQ(parsed.kind, c.kind) << c.line;
        EXPECT_EQ(DataOf(parsed), c.bytes) << c.line;
        EXPECT_EQ(parsed.waitMilliseconds, c.wait) << c.line;
    }
}

TEST(SettingLineTest, FullLineFitsTheByteBuffer) {
    std::string line = "1";
    while (line.size() < kSettingLineMaxChars) line += ",1";
    ASSERT_EQ(line.size(), kSettingLineMaxChars);
    const SettingLine parsed = ParseSettingLine(line);
    EXPECT_EQ(parsed.kind, SettingLineKind::kData);
    EXPECT_EQ(parsed.byteCount, kSettingLineMaxBytes);
    EXPECT_EQ(ParseSettingLine(line + ",1").kind, SettingLineKind::kInvalid);
}

std::vector<std::string> ReadAll(const std::string& bytes) {
    std::istringstream input(bytes);
    SettingFileReader reader(input);
    std::vector<std::string> lines;
    for (std::string line; reader.NextLine(line);) lines.push_back(line);
    return lines;
}

TEST(SettingFileReaderTest, ReadsLikeWindowsTextMode) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ReadAll("a\r\nb\rc\n\r\nlast"), (Lines{"a\n", "b\rc\n", "\n", "last"}));
    EXPECT_EQ(ReadAll("3c,30\r\n\x1a"
                      "78,00\r\n"),
              (Lines{"3c,30\n"}));  // Ctrl-Z ends the file
    EXPECT_EQ(ReadAll(""), Lines{});

    const std::string piece(kSettingLineMaxChars, 'x');
    EXPECT_EQ(ReadAll(piece + piece + "yz\r\n"), (Lines{piece, piece, "yz\n"}));
    // A CRLF that straddles the limit still counts as one character.
    const std::string almost(kSettingLineMaxChars - 1, 'x');
    EXPECT_EQ(ReadAll(almost + "\r\nq"), (Lines{almost + "\n", "q"}));
}

// Windows editors start UTF-8 files with a byte-order mark; it belongs to no line.
TEST(SettingFileReaderTest, DropsAByteOrderMarkAtTheStartOnly) {
    using Lines = std::vector<std::string>;
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(ReadAll(bom + "3c,30\r\n"), Lines{"3c,30\n"});
    EXPECT_EQ(ReadAll(bom), Lines{});
    EXPECT_EQ(ReadAll(bom + "\x1a" + "3c"), Lines{});
    EXPECT_EQ(ReadAll(bom + bom + "a"), Lines{bom + "a"});             // a second one is text
    EXPECT_EQ(ReadAll("a\n" + bom + "b"), (Lines{"a\n", bom + "b"}));  // not at the start
    EXPECT_EQ(ReadAll("\xEF\xBB"), Lines{"\xEF\xBB"});                 // a part of one is text
    EXPECT_EQ(ReadAll("\xEF\xBB\r\n"), Lines{"\xEF\xBB\n"});
    EXPECT_EQ(ReadAll("\xEF\r\nx"), (Lines{"\xEF\n", "x"}));
    const std::string piece(kSettingLineMaxChars, 'x');
    EXPECT_EQ(ReadAll(bom + piece + "y"), (Lines{piece, "y"}));  // the mark takes no room
}

TEST(SettingFileReaderTest, ScriptFromWindowsGivesWritesAndWaits) {
    const std::string file = "# sensor init\r\n\r\n3C,30,08,82\r\nWAIT,100\r\n3c,3008,82\r\n12";
    std::vector<SettingLineKind> kinds;
    std::vector<Bytes> writes;
    std::vector<std::uint32_t> waits;
    for (const std::string& line : ReadAll(file)) {
        const SettingLine parsed = ParseSettingLine(line);
        kinds.push_back(parsed.kind);
        if (parsed.kind == SettingLineKind::kData) writes.push_back(DataOf(parsed));
        if (parsed.kind == SettingLineKind::kWait) waits.push_back(parsed.waitMilliseconds);
    }
    using K = SettingLineKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::kIgnored, K::kIgnored, K::kData, K::kWait, K::kData,
                                     K::kIgnored}));
    EXPECT_EQ(writes, (std::vector<Bytes>{{0x3c, 0x30, 0x08, 0x82}, {0x3c, 0x30, 0x08, 0x82}}));
    EXPECT_EQ(waits, std::vector<std::uint32_t>{100});
}

TEST(SettingLineTest, WriteErrorQuotesTheLowerCaseLine) {
    EXPECT_EQ(FormatTransferWriteError(1, 0xE0000005, LowerCaseAscii("3C,30,FF\n")),
              "No.1 I2C Write Wrror ret=e0000005(3c,30,ff\n)");
}

}  // namespace
}  // namespace zep3d::client::test
