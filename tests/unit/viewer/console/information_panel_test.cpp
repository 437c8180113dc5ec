// SPDX-License-Identifier: LGPL-2.1-or-later
// The information panel: box texts from known status and register values, the monitored size,
// and the presses that leave the panel as it was.
#include "viewer/console/information_panel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console_harness.h"

namespace zep3d::viewer::test {
namespace {

// One address write and one six-byte read fetch the whole register block, so the version and the
// PLL value come from the same transfer.
const Calls kReadCalls = {"GetStatus", "I2CWrite(00000008,1,80000000)",
                          "I2CRead(00000008,6,80000000)"};

class InformationPanelTest : public ::testing::Test {
protected:
    // The tests share these values and override just what they need to fail. 0xFFFFFFFF checks
    // that the first status word is shown as signed, "-1", and 0x0102 that a version splits into
    // "1." and a two-digit "02".
    InformationPanelTest() {
        h_.fake.getStatus = [](ZEP3D_STATUS& status) {
            status = {0xFFFFFFFF, 0x0102, 0x001A, 5, 1, 640, 480, 8, 16, 320, 240, 0x77};
            return ZEP3D_OK;
        };
        // The first byte is the board version, shown as "03". The next four are the PLL value, low
        // byte first: 40 42 0F 00 is 0x000F4240, or 1000000. The trailing 0x99 must not show up in
        // either box.
        h_.fake.readValues = {3, 0x40, 0x42, 0x0F, 0x00, 0x99};
    }

    ConsoleHarness h_;
};

// A null display picture stands for monitoring being off, which leaves both monitored sizes empty
// while the original size is still filled in from the status.
TEST_F(InformationPanelTest, ClosedBoardIsReadIntoEveryBoxAndClosedAgain) {
    const std::optional<InformationTexts> texts =
        ReadInformationPanel(h_.controller, nullptr, h_.context);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->statusBA, "-1");
    EXPECT_EQ(texts->statusOP, "5");
    EXPECT_EQ(texts->hwVersion, "1.02");
    EXPECT_EQ(texts->fwVersion, "0.01");  // 0x001A: "1a" reads as 1
    EXPECT_EQ(texts->orgSizeW, "640");
    EXPECT_EQ(texts->orgSizeH, "480");
    EXPECT_EQ(texts->monSizeW, "");  // monitoring off
    EXPECT_EQ(texts->monSizeH, "");
    EXPECT_EQ(texts->cutX, "8");
    EXPECT_EQ(texts->cutY, "16");
    EXPECT_EQ(texts->cutSizeW, "320");
    EXPECT_EQ(texts->cutSizeH, "240");
    EXPECT_EQ(texts->pll, "1000000");
    EXPECT_EQ(texts->boardVer, "03");
    EXPECT_EQ(h_.fake.Calls(), Seq({kOpenCalls, kReadCalls, kCloseCalls}));
    // The read starts at register 0x09, the single byte sent in the address phase.
    EXPECT_EQ(h_.written, std::vector<std::vector<std::uint8_t>>{{0x09}});
}

// With the board already open, the expected log holds the reads alone, without an open or close
// around them.
TEST_F(InformationPanelTest, MonitoredSizeComesFromTheDisplayPictureAndTheBoardStaysOpen) {
    h_.OpenBoard();
    CFrameData displayPicture;
    FrameHeaderArea header{};
    const std::uint32_t size[2] = {1280, 720};
    // Header words are four bytes each, and height directly follows width, so one copy of two
    // words fills both.
    std::memcpy(header.data() + 4 * CFrameData::kWidthWord, size, sizeof size);
    displayPicture.SetHeader(header);

    const std::optional<InformationTexts> texts =
        ReadInformationPanel(h_.controller, &displayPicture, h_.context);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->monSizeW, "1280");
    EXPECT_EQ(texts->monSizeH, "720");
    EXPECT_EQ(h_.fake.Calls(), kReadCalls);
    EXPECT_TRUE(h_.controller.IsOpen());
}

// A failed register read is not fatal: the status boxes keep their values and no message appears,
// unlike a failed status call, which gives up the whole panel.
TEST_F(InformationPanelTest, UnreadableRegistersLeaveBoardVersionAndPllEmpty) {
    h_.fake.i2cReadResult = ZEP3D_ERR_DEVICE | 5;
    const std::optional<InformationTexts> texts =
        ReadInformationPanel(h_.controller, nullptr, h_.context);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->boardVer, "");
    EXPECT_EQ(texts->pll, "");
    EXPECT_EQ(texts->hwVersion, "1.02");
    EXPECT_EQ(h_.fake.CountCalls("Box("), 0);
}

// The message for a failed status comes before the close, so the board is still open while the box
// is shown.
TEST_F(InformationPanelTest, FailedOpenOrStatusKeepsThePanelAfterItsMessages) {
    h_.fake.getStatus = [](ZEP3D_STATUS&) { return ZEP3D_ERR_DEVICE | 5u; };
    EXPECT_EQ(ReadInformationPanel(h_.controller, nullptr, h_.context), std::nullopt);
    EXPECT_EQ(h_.fake.Calls(),
              Seq({kOpenCalls, {"GetStatus", Box("Informatin read status error")}, kCloseCalls}));

    // The failing getStatus stays in place but is not reached: the open stops after the device
    // count. Two boxes follow, the first with the error code and the second from the string table.
    // The log is cleared first because it accumulates across calls.
    h_.DetachBoard();
    h_.fake.ClearCalls();
    EXPECT_EQ(ReadInformationPanel(h_.controller, nullptr, h_.context), std::nullopt);
    EXPECT_EQ(h_.fake.Calls(),
              (Calls{"EnumDevice(count,1)", Box("Informatin read oprn error F0000001"),
                     Box("Information read open error.")}));
}

}  // namespace
}  // namespace zep3d::viewer::test
