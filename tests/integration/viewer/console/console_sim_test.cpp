// SPDX-License-Identifier: LGPL-2.1-or-later
// Console commands over simulated boards: the camera power bit, the information panel and a
// setting file, as the boards' registers and status records show them.
#include <gtest/gtest.h>

#include "tests/integration/viewer/channel/sim_harness.h"
#include "tests/support/temp_folder.h"
#include "viewer/console/camera_power.h"
#include "viewer/console/information_panel.h"
#include "viewer/console/register_access.h"
#include "viewer/console/setting_sender.h"

namespace zep3d::viewer {
namespace {

constexpr ui::StringEntry kStrings[] = {
    {105, "A ZEP device cannot be opened."},
    {106, "A ZEP device cannot be closed."},
    {115, "CameraPowerOff"},
    {116, "CameraPowerOn"},
};

class ConsoleSim : public test::SimHarness {
protected:
    std::string OrgSizeW(int slot) {
        const auto texts = ReadInformationPanel(Controller(slot), nullptr, context_);
        return texts ? texts->orgSizeW : "(no panel)";
    }

    ui::StringTable strings_{kStrings};
    ConsoleContext context_{sink_, strings_, sleeper_, {}};
};

// The power state lives in each board: a press reads it again, whatever the caption says.
TEST_F(ConsoleSim, CameraPowerSwitchesTheSelectedBoardsInputPicture) {
    Serve(test::BoardsNumbered({1, 2}));
    EXPECT_EQ(ToggleCameraPower(Controller(1), context_), "CameraPowerOn");
    EXPECT_EQ(OrgSizeW(1), "0");
    EXPECT_EQ(ToggleCameraPower(Controller(2), context_), "CameraPowerOn");
    EXPECT_EQ(OrgSizeW(2), "0");
    EXPECT_EQ(ToggleCameraPower(Controller(1), context_), "CameraPowerOff");
    EXPECT_EQ(OrgSizeW(1), "640");
    EXPECT_EQ(ReadRegister(Controller(1), {"8", "20", ""}, context_), "05");
    EXPECT_EQ(ReadRegister(Controller(2), {"8", "20", ""}, context_), "01");
    EXPECT_FALSE(Controller(1).IsOpen());
    EXPECT_EQ(sink_.Texts(), std::vector<std::string>{});
}

TEST_F(ConsoleSim, PanelShowsTheBoardsFigures) {
    Serve(test::BoardsNumbered({1}));
    const auto texts = ReadInformationPanel(Controller(1), nullptr, context_);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->boardVer, "03");
    EXPECT_EQ(texts->pll, "1000000");
    EXPECT_EQ(texts->hwVersion, "1.02");
    EXPECT_EQ(texts->fwVersion, "3.10");
    EXPECT_EQ(texts->orgSizeH, "480");
    EXPECT_FALSE(Controller(1).IsOpen());
}

// A slave that does not answer ends the file; the writes before it stay in the board.
TEST_F(ConsoleSim, SettingFileStopsAtASlaveThatDoesNotAnswer) {
    Serve(test::BoardsNumbered({1}));
    zep3d::test::TempFolder folder;
    const std::string path = folder.File("camera.dat");
    zep3d::test::WriteBytes(path, "08,38,40\r\nWAIT,10\r\n50,01\r\n08,38,00\r\n");
    EXPECT_EQ(SendSettingFile(Controller(1), path, context_), 1);
    ASSERT_EQ(sink_.Texts().size(), 1u);
    EXPECT_TRUE(sink_.Texts()[0].starts_with("No.1 I2C Write Wrror ret=e")) << sink_.Texts()[0];
    EXPECT_TRUE(sink_.Texts()[0].ends_with("(50,01\n)")) << sink_.Texts()[0];
    EXPECT_EQ(ReadRegister(Controller(1), {"08", "38", ""}, context_), "40");
}

}  // namespace
}  // namespace zep3d::viewer
