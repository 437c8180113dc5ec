// SPDX-License-Identifier: LGPL-2.1-or-later
// The viewer's settings: defaults, what a dialog end writes, and values read back.
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "tests/support/temp_folder.h"

namespace zep3d::settings::test {
namespace {

using zep3d::test::ReadBytes;
using zep3d::test::TempFolder;
using zep3d::test::WriteBytes;

// Reads and writes the viewer's settings through a real ini file in a temporary folder and
// compares both the values and the raw bytes. Values go from a ViewerSettings through
// WriteViewerSettings to the file and come back through ReadViewerSettings; one key outside that
// struct goes through WriteSetting and ReadSetting. GoogleTest builds a new fixture for each test,
// so a test that wants content must write the file itself before reading it.
class SettingsKeysTest : public ::testing::Test {
protected:
    TempFolder folder_;
    // Must stay declared after folder_: members are initialised in declaration order and this one
    // calls folder_.File.
    SettingsPath path_{folder_.File("zepsdk.ini"), ""};
};

TEST_F(SettingsKeysTest, NoFileGivesDefaultsAndDialogEndWritesTheWrittenKeys) {
    const ViewerSettings values = ReadViewerSettings(path_);
    EXPECT_EQ(values.monCutX, 0);
    EXPECT_EQ(values.monCutY, 0);
    EXPECT_EQ(values.monCutW, 2048);
    EXPECT_EQ(values.monCutH, 1536);
    EXPECT_EQ(values.pictureType, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(values.vsNeg, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(values.monMode, 1);
    EXPECT_EQ(values.monTimeout, 0);
    EXPECT_EQ(values.transferPaths, (std::array<std::string, 4>{}));
    EXPECT_EQ(values.lensStep, 20);
    EXPECT_EQ(values.lensTh, 230);
    EXPECT_EQ(values.binTh, 180);
    EXPECT_EQ(values.button8, "Button8");
    EXPECT_EQ(values.button9, "Button9");
    // Read by its own key; it has no part in the bytes that WriteViewerSettings is expected to
    // write below.
    EXPECT_EQ(ReadSetting(path_, settings::keys::kClrBarHex), 0);

    ASSERT_TRUE(WriteViewerSettings(path_, values));
    // The whole file is compared, so a new written key, another order or another line end fails
    // here. Lens step, both thresholds and the button names were read above but are not written.
    EXPECT_EQ(ReadBytes(path_.file),
              "[INI_SDK]\n"
              "MON_CUTX=0\nMON_CUTY=0\nMON_CUTW=2048\nMON_CUTH=1536\n"
              "PICTURETYPE_1=0\nPICTURETYPE_2=0\nPICTURETYPE_3=0\nPICTURETYPE_4=0\n"
              "VSNEG_1=0\nVSNEG_2=0\nVSNEG_3=0\nVSNEG_4=0\n"
              "MONMODE=1\nMONTIMEOUT=0\n"
              "MULTITRANS_FILEPATH1=\nMULTITRANS_FILEPATH2=\n"
              "MULTITRANS_FILEPATH3=\nMULTITRANS_FILEPATH4=\n");
}

TEST_F(SettingsKeysTest, ValuesSurviveARoundTrip) {
    ViewerSettings values;
    values.monCutX = -16;
    values.monCutH = 480;
    // The four entries differ, so values stored under a neighbour's key would show up.
    values.pictureType = {0, 8, 3, 10};
    values.vsNeg = {1, 0, 0, 1};
    values.monTimeout = 5;
    // Covers a space and backslashes inside a path, and empty entries between filled ones, which
    // must keep their places.
    values.transferPaths = {"/data/cam one.dat", "", "C:\\init\\b.dat", ""};
    ASSERT_TRUE(WriteViewerSettings(path_, values));
    EXPECT_NE(ReadBytes(path_.file).find("MON_CUTX=-16\n"), std::string::npos);

    const ViewerSettings back = ReadViewerSettings(path_);
    EXPECT_EQ(back.monCutX, -16);
    EXPECT_EQ(back.monCutH, 480);
    EXPECT_EQ(back.pictureType, values.pictureType);
    EXPECT_EQ(back.vsNeg, values.vsNeg);
    EXPECT_EQ(back.monTimeout, 5);
    EXPECT_EQ(back.transferPaths, values.transferPaths);

    ASSERT_TRUE(WriteSetting(path_, settings::keys::kClrBarHex, 1));
    EXPECT_EQ(ReadSetting(path_, settings::keys::kClrBarHex), 1);
}

TEST_F(SettingsKeysTest, HandEditedValuesAreReadWithinTheirBuffers) {
    // The file gets CRLF line ends and texts longer than what is kept: 40 characters for the
    // button, 300 for the path.
    WriteBytes(path_.file, "[INI_SDK]\r\nBUTTON8=" + std::string(40, 'b') +
                               "\r\nMULTITRANS_FILEPATH2=" + std::string(300, 'p') +
                               "\r\nLENSSTEP=7\r\nBINTH=0x80\r\n");
    const ViewerSettings values = ReadViewerSettings(path_);
    EXPECT_EQ(values.button8, std::string(31, 'b'));
    // Key suffixes count from 1 and array indexes from 0, so MULTITRANS_FILEPATH2 lands in element
    // 1, cut from 300 to 255 characters.
    EXPECT_EQ(values.transferPaths[1], std::string(255, 'p'));
    EXPECT_EQ(values.lensStep, 7);
    // Hexadecimal text is accepted: 0x80 is 8 * 16 = 128.
    EXPECT_EQ(values.binTh, 128);

    // The dialog end keeps the hand-edited keys it never writes.
    ASSERT_TRUE(WriteViewerSettings(path_, values));
    // Checks the raw text, because BINTH must stay as typed, 0x80 and not 128, with its CRLF.
    const std::string text = ReadBytes(path_.file);
    EXPECT_NE(text.find("LENSSTEP=7\r\n"), std::string::npos);
    EXPECT_NE(text.find("BINTH=0x80\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zep3d::settings::test
