// SPDX-License-Identifier: LGPL-2.1-or-later
// A minute of a 640 x 480 board at 30 frames a second recorded as H.264 through the viewer's
// menus while it monitors: the file reads back at the board's size with the frames the viewer
// counted, and monitoring showed every frame it fetched meanwhile.
#include <QFileDialog>

#include "tests/unit/viewer/record/read_back.h"
#include "viewer/res/resource_ids.h"
#include "viewer_harness.h"

namespace zep3d::viewer::test {
namespace {

class RecordingMinute : public ViewerHarness {};

TEST_F(RecordingMinute, SixtySecondsReadBackWithinOnePercentOfTheFramesShown) {
    sim::BoardConfig board = Board(1, 640, 480);
    board.fpsCentis = 3000;
    ServeAndProbe({board});
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kMonitoringCheck);
    ASSERT_TRUE(PumpUntil([&] { return dialog.Figures(1).framesShown > 10; }));

    const std::string path = (scratch_ / "minute.mkv").string();
    auto watch = OnNextModal<QFileDialog>([&](QFileDialog& files) {
        files.selectFile(QString::fromStdString(path));
        static_cast<QDialog&>(files).accept();
    });
    dialog.ChooseSystemMenuItem(res::kIdmRecordH264);
    const std::uint64_t shownBefore = dialog.Figures(1).framesShown;
    const std::uint64_t droppedBefore = dialog.Figures(1).boardDropped;
    (void)PumpUntil([] { return false; }, 60s);
    dialog.ChooseSystemMenuItem(res::kIdmStopRecording);
    const inspect::FrameFigures figures = dialog.Figures(1);
    const std::uint64_t shown = figures.framesShown - shownBefore;
    ClickButton(res::kMonitoringCheck);
    EXPECT_EQ(sink_.Texts(), std::vector<std::string>{});
    // Monitoring showed every frame it fetched; what a busy machine did not fetch in time the
    // board counts as dropped, and together they are the board's minute.
    EXPECT_EQ(figures.hostDropped, 0u);
    const std::uint64_t boardDropped = figures.boardDropped - droppedBefore;
    EXPECT_NEAR(static_cast<double>(shown + boardDropped), 1800.0, 18.0);

    const record::test::ReadBack back = record::test::ReadRecording(path);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 480);
    EXPECT_NEAR(back.seconds, 60.0, 0.6);
    EXPECT_NEAR(static_cast<double>(back.frames), static_cast<double>(shown), shown / 100.0);
}

}  // namespace
}  // namespace zep3d::viewer::test
