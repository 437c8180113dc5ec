// SPDX-License-Identifier: LGPL-2.1-or-later
// CIniFile: reading files as Windows writes them, and rewrites that keep the user's file.
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace zep3d::settings::test {
namespace {

using zep3d::test::ReadBytes;
using zep3d::test::TempFolder;
using zep3d::test::WriteBytes;

// Latin-1 text as a UTF-16LE file with its BOM.
std::string Utf16Le(std::string_view latin1) {
    std::string bytes = "\xFF\xFE";
    for (char c : latin1) {
        // Latin-1 codes equal their Unicode code points, so each character is its own low byte
        // followed by a zero high byte.
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class IniFileTest : public ::testing::Test {
protected:
    // Builds a new object for each call, so a check after a write does not lean on anything an
    // earlier object might hold.
    CIniFile Ini() const { return CIniFile(SettingsPath{file_, ""}); }
    TempFolder folder_;
    // Must stay declared after folder_: members are initialised in declaration order, and this
    // path comes from it.
    std::string file_ = folder_.File("zepsdk.ini");
};

struct IntCase {
    const char* name;
    std::string content;
    int expected;  // GetInt("KEY", 7)
};

TEST_F(IniFileTest, GetIntReadsAsTheProfileReaderDoes) {
    // A result of 7 means the default was used, 0 that a value was found but does not begin with a
    // number: an empty value gives 7, abc gives 0. In the 29-character case the 28 zeros leave
    // room for only the 1 of 12. The binary content is given with its length because it holds zero
    // bytes, at which a C string would end.
    const IntCase cases[] = {
        {"plain", "[INI_SDK]\nKEY=5\n", 5},
        {"crlf", "[INI_SDK]\r\nKEY=5\r\n", 5},
        {"utf8 bom", "\xEF\xBB\xBF[INI_SDK]\r\nKEY=5\r\n", 5},
        {"utf16le bom", Utf16Le("[INI_SDK]\r\nKEY=5\r\n"), 5},
        {"blanks and case", "  [ ini_sdk ] \n\t key \t=  -12 \n", -12},
        {"no final line end", "[INI_SDK]\nKEY=9", 9},
        {"hex prefix", "[INI_SDK]\nKEY=0x1F\n", 31},
        {"upper-case X is no prefix", "[INI_SDK]\nKEY=0X1F\n", 0},
        {"trailing text", "[INI_SDK]\nKEY=12px\n", 12},
        {"no digits", "[INI_SDK]\nKEY=abc\n", 0},
        {"quoted", "[INI_SDK]\nKEY=\"42\"\n", 42},
        {"wraps modulo 2^32", "[INI_SDK]\nKEY=4294967295\n", -1},
        {"only 29 characters read", "[INI_SDK]\nKEY=" + std::string(28, '0') + "12\n", 1},
        {"empty value", "[INI_SDK]\nKEY=\n", 7},
        {"missing key", "[INI_SDK]\nOTHER=5\n", 7},
        {"other section", "[OTHER]\nKEY=5\n", 7},
        {"before any section", "KEY=5\n[INI_SDK]\n", 7},
        {"comment", "[INI_SDK]\n;KEY=5\n", 7},
        {"first of duplicate keys", "[INI_SDK]\nKEY=1\nkey=2\n", 1},
        {"first section of a name only", "[INI_SDK]\nA=1\n[INI_SDK]\nKEY=5\n", 7},
        {"binary garbage", std::string("\0\xFF[\x80=\n\r\r=[]\0", 12), 7},
    };
    for (const IntCase& c : cases) {
        WriteBytes(file_, c.content);
        EXPECT_EQ(Ini().GetInt("KEY", 7), c.expected) << c.name;
    }
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesDefaults) {
    EXPECT_EQ(Ini().GetInt("KEY", 7), 7);
    EXPECT_EQ(Ini().GetString("KEY", "dflt", 32), "dflt");
    std::filesystem::create_directory(file_);  // a folder where the file should be
    EXPECT_EQ(Ini().GetInt("KEY", 7), 7);
    EXPECT_FALSE(Ini().WriteInt("KEY", 1));
}

TEST_F(IniFileTest, GetStringCutsToBufferAndStripsQuotes) {
    WriteBytes(file_, "[INI_SDK]\nQ= \"quoted\" \nS='single'\nLONG=abcdefgh\nU=\xC3\xA9\xC3\xA9\n");
    EXPECT_EQ(Ini().GetString("Q", "", 256), "quoted");
    EXPECT_EQ(Ini().GetString("S", "", 256), "single");
    // The size counts a terminator, as for a C buffer, so 5 leaves four characters.
    EXPECT_EQ(Ini().GetString("LONG", "", 5), "abcd");
    EXPECT_EQ(Ini().GetString("LONG", "", 0), "");
    // Three bytes would fit, but the second character takes bytes 3 and 4, so only the first is
    // returned.
    EXPECT_EQ(Ini().GetString("U", "", 4), "\xC3\xA9");  // never half a character
    // The default is treated like a value from the file: trailing blanks go, and it is cut to the
    // size.
    EXPECT_EQ(Ini().GetString("MISSING", "Button8  ", 32), "Button8");
    EXPECT_EQ(Ini().GetString("MISSING", "Button8", 4), "But");
}

TEST_F(IniFileTest, WriteCreatesFileAndSection) {
    ASSERT_TRUE(Ini().WriteInt("MON_CUTX", -5));
    ASSERT_TRUE(Ini().WriteString("PATH", "/data/a b.dat"));
    EXPECT_EQ(ReadBytes(file_), "[INI_SDK]\nMON_CUTX=-5\nPATH=/data/a b.dat\n");
    EXPECT_EQ(Ini().GetInt("mon_cutx", 0), -5);
}

TEST_F(IniFileTest, WriteKeepsEverythingElseOfTheUsersFile) {
    const std::string original =
        "\xEF\xBB\xBF; my notes\r\n"
        "[Other]\r\n"
        "MON_CUTX=99\r\n"
        "\r\n"
        "[ini_sdk]\r\n"
        "  mon_cutx = 1   ; old\r\n"
        "Custom=keep me\r\n"
        "\r\n"
        "[Last]\r\n"
        "x=1";
    WriteBytes(file_, original);
    // Section and key are matched without regard to case, and the same key under [Other] is left
    // alone. The entry's line is rebuilt, so its indent and the trailing note are dropped, while
    // the file's own spelling mon_cutx stays.
    ASSERT_TRUE(Ini().WriteInt("MON_CUTX", 640));
    // A new key goes behind the last non-blank line of its section, so the blank line before
    // [Last] still separates the two.
    ASSERT_TRUE(Ini().WriteString("NEWKEY", ""));
    EXPECT_EQ(ReadBytes(file_),
              "\xEF\xBB\xBF; my notes\r\n"
              "[Other]\r\n"
              "MON_CUTX=99\r\n"
              "\r\n"
              "[ini_sdk]\r\n"
              "mon_cutx=640\r\n"
              "Custom=keep me\r\n"
              "NEWKEY=\r\n"
              "\r\n"
              "[Last]\r\n"
              "x=1");
}

TEST_F(IniFileTest, WriteAddsSectionBehindUnterminatedLastLine) {
    WriteBytes(file_, "[Other]\r\nx=1");
    ASSERT_TRUE(Ini().WriteInt("K", 2));
    // The last line is ended first; otherwise the header would run on from x=1 and not be read as
    // one. The new line ends follow the file's CRLF.
    EXPECT_EQ(ReadBytes(file_), "[Other]\r\nx=1\r\n\r\n[INI_SDK]\r\nK=2\r\n");
}

TEST_F(IniFileTest, Utf16FileStaysUtf16) {
    WriteBytes(file_, Utf16Le("[A]\r\n"));
    ASSERT_TRUE(Ini().WriteString("K", "\xC3\xA9"));  // U+00E9
    // The value is passed in as two bytes of UTF-8 and stored as one UTF-16 unit. Utf16Le takes
    // Latin-1, hence the single byte E9 here.
    EXPECT_EQ(ReadBytes(file_), Utf16Le("[A]\r\n\r\n[INI_SDK]\r\nK=\xE9\r\n"));
    EXPECT_EQ(Ini().GetString("K", "", 32), "\xC3\xA9");
}

TEST_F(IniFileTest, RefusedWritesLeaveTheFileAsItWas) {
    const std::string original = "[INI_SDK]\nKEY=1\n";
    WriteBytes(file_, original);
    EXPECT_FALSE(Ini().WriteString("KEY", "two\nLENSSTEP=1"));  // would add a key
    // If written, this would read back as key A with the value B=1.
    EXPECT_FALSE(Ini().WriteString("A=B", "1"));
    EXPECT_FALSE(Ini().WriteString("[SEC]", "1"));
    EXPECT_FALSE(Ini().WriteString("", "1"));
    // The valid entry comes first, so writing entries one at a time would leave GOOD in the file
    // before BAD is refused.
    const IniEntry batch[] = {{"GOOD", "1"}, {"BAD", "x\r\ny"}};
    EXPECT_FALSE(Ini().WriteValues(batch));  // all or nothing
    EXPECT_EQ(ReadBytes(file_), original);

    // Header and key take 16 bytes, which puts the file 16 over the limit. KEY sits at the very
    // start, so getting 7 shows that an oversized file is ignored as a whole, not read up to the
    // limit.
    WriteBytes(file_, "[INI_SDK]\nKEY=1\n" + std::string(kMaxSettingsFileBytes, ';'));
    EXPECT_EQ(Ini().GetInt("KEY", 7), 7);
    EXPECT_FALSE(Ini().WriteInt("KEY", 2));
    EXPECT_EQ(ReadBytes(file_).size(), 16 + kMaxSettingsFileBytes);
}

TEST_F(IniFileTest, FailedReplacementKeepsOldFile) {
    // The parent of this path is a regular file: no temporary file can be made there.
    WriteBytes(folder_.File("plain"), "x");
    const CIniFile blocked(SettingsPath{folder_.File("plain") + "/zepsdk.ini", ""});
    EXPECT_FALSE(blocked.WriteInt("KEY", 1));
    EXPECT_EQ(ReadBytes(folder_.File("plain")), "x");
}

TEST_F(IniFileTest, ReplacementLeavesNoTemporaryAndKeepsLinkAndMode) {
    const std::string target = folder_.File("real.ini");
    WriteBytes(target, "[INI_SDK]\nKEY=1\n");
    ::chmod(target.c_str(), 0640);
    // The settings path is now a link. Renaming a new file onto the link's own path would replace
    // the link and leave the target at KEY=1.
    std::filesystem::create_symlink(target, file_);
    ASSERT_TRUE(Ini().WriteInt("KEY", 2));

    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_EQ(ReadBytes(target), "[INI_SDK]\nKEY=2\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);  // the file and the link, no temporary left
}

TEST_F(IniFileTest, SeedIsReadUntilTheFileExistsAndKeptByTheFirstWrite) {
    const std::string seed = folder_.File("beside.ini");
    const std::string file = folder_.File("user/ZEPsam4/zepsdk.ini");
    WriteBytes(seed, "[INI_SDK]\nLENSSTEP=5\nMON_CUTX=3\n");
    // One object serves the whole test, so the choice between seed and file must not be fixed at
    // construction.
    const CIniFile ini(SettingsPath{file, seed});
    EXPECT_EQ(ini.GetInt("LENSSTEP", 20), 5);
    ASSERT_TRUE(ini.WriteInt("MON_CUTX", 4));  // creates the missing folders
    // The first write carries over the seed's other settings. Without LENSSTEP=5 here, that
    // setting would fall back to the default of 20 once the file exists.
    EXPECT_EQ(ReadBytes(file), "[INI_SDK]\nLENSSTEP=5\nMON_CUTX=4\n");
    EXPECT_EQ(ReadBytes(seed), "[INI_SDK]\nLENSSTEP=5\nMON_CUTX=3\n");
    WriteBytes(seed, "[INI_SDK]\nLENSSTEP=6\n");
    EXPECT_EQ(ini.GetInt("LENSSTEP", 20), 5);  // the file now wins
}

}  // namespace
}  // namespace zep3d::settings::test
