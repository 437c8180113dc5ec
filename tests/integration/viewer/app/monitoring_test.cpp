// SPDX-License-Identifier: LGPL-2.1-or-later
// Monitoring in the main dialog over simulated boards: frames in the panes, the caption, the
// stop with its drain and close, failed opens, failing workers and stalled boards.
#include "viewer/res/resource_ids.h"
#include "viewer_harness.h"

namespace zep3d::viewer::test {
namespace {

using Texts = std::vector<std::string>;

constexpr char kCannotOpen[] = "A ZEP device cannot be opened.";
constexpr char kMonitoringError[] = "The error occurred during operation of monitoring.";

class Monitoring : public ViewerHarness {
protected:
    bool Drawn(CDisplay& pane) { return !IsPlain(ToImage(pane.Offscreen())); }

    void ExpectStopped(CZEPsamDlg& dialog) {
        EXPECT_FALSE(dialog.IsMonitoringRunning());
        EXPECT_FALSE(dialog.IsDlgButtonChecked(res::kMonitoringCheck));
        EXPECT_FALSE(dialog.IsTimerRunning(CZEPsamDlg::kRenderTimer));
        EXPECT_FALSE(dialog.IsTimerRunning(CZEPsamDlg::kRateTimer));
    }
};

TEST_F(Monitoring, ShowsEveryPresentBoardAndTheSelectedOneInTheMainView) {
    env_.timings.ratePeriodMs = 100;
    ServeAndProbe({Board(1, 64, 48), Board(2, 96, 64)});
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kMonitoringCheck);
    EXPECT_TRUE(dialog.IsMonitoringRunning());
    EXPECT_TRUE(dialog.IsDlgButtonChecked(res::kMonitoringCheck));
    ASSERT_TRUE(PumpUntil([&] {
        return Drawn(dialog.Preview(1)) && Drawn(dialog.Preview(2)) && Drawn(dialog.MainView()) &&
               dialog.GetWindowText().find(" - ") != std::string::npos;
    }));
    EXPECT_EQ(dialog.GetDlgItemText(res::kFrameSizeBox[0]), "64 x 48");
    EXPECT_EQ(dialog.GetDlgItemText(res::kFrameSizeBox[1]), "96 x 64");
    EXPECT_EQ(dialog.GetDlgItemText(res::kBoardNumberBox[0]), "01");
    EXPECT_EQ(dialog.GetDlgItemText(res::kBoardNumberBox[1]), "02");
    EXPECT_EQ(dialog.GetDlgItemText(res::kBoardNumberBox[2]), "");
    EXPECT_TRUE(ToImage(dialog.Preview(3).Offscreen()).isNull());
    EXPECT_EQ(dialog.MainView().PictureSize(), (ui::Size{64, 48}));
    EXPECT_EQ(dialog.GetWindowText().rfind("ZEPsam4_Zuvo Ver.3.0.2.0 - ", 0), 0u);

    // "view" of board 2 restarts monitoring with board 2 in the main view.
    ClickButton(res::kViewButton[1]);
    EXPECT_TRUE(dialog.IsMonitoringRunning());
    EXPECT_EQ(dialog.GetCheckedRadioButton(res::kBoardRadioFirst, res::kBoardRadioLast), 1160);
    EXPECT_TRUE(PumpUntil([&] { return dialog.MainView().PictureSize() == ui::Size{96, 64}; }));

    ClickButton(res::kMonitoringCheck);
    ExpectStopped(dialog);
    EXPECT_FALSE(Controller(1).IsOpen());
    EXPECT_FALSE(Controller(2).IsOpen());
    EXPECT_EQ(sink_.Texts(), Texts{});
    // The panes keep their last pictures.
    EXPECT_TRUE(Drawn(dialog.Preview(1)));

    // "view" while monitoring is off only changes the selection.
    ClickButton(res::kViewButton[0]);
    ExpectStopped(dialog);
    EXPECT_EQ(dialog.SelectedBoard(), 0);
    EXPECT_FALSE(Controller(1).IsOpen());
}

TEST_F(Monitoring, ABoardThatCannotBeOpenedKeepsMonitoringOff) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    simulator_->Unplug(1);
    ClickButton(res::kMonitoringCheck);
    ExpectStopped(dialog);
    // Slot 2's open fails silently (only slot 1 tells the board list); the dialog says why.
    EXPECT_EQ(sink_.Texts(), std::vector<std::string>{kCannotOpen});
    EXPECT_TRUE(Controller(1).IsOpen());  // until the next stop
    ClickButton(res::kMonitoringCheck);   // starts: the stop before it closes slot 1
    ExpectStopped(dialog);
}

TEST_F(Monitoring, AFailingWorkerStopsMonitoringWithAMessage) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kMonitoringCheck);
    ASSERT_TRUE(PumpUntil([&] { return Drawn(dialog.Preview(2)); }));
    simulator_->ShortFrame(1, 64);
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsMonitoringRunning(); }));
    ExpectStopped(dialog);
    const Texts texts = sink_.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("CH.2", 0), 0u) << texts[0];  // shown by slot 2's controller
    EXPECT_EQ(texts[1], kMonitoringError);
    EXPECT_FALSE(Controller(1).IsOpen());
    EXPECT_FALSE(Controller(2).IsOpen());
}

TEST_F(Monitoring, AStalledBoardDoesNotHoldUpTheStop) {
    for (const bool inFrame : {true, false}) {
        SCOPED_TRACE(inFrame ? "stalled in a frame" : "stalled board");
        ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});
        CZEPsamDlg& dialog = OpenDialog();
        ClickButton(res::kMonitoringCheck);
        ASSERT_TRUE(PumpUntil([&] { return Drawn(dialog.Preview(1)); }));
        inFrame ? simulator_->StallFrame(0) : simulator_->Stall(0);
        // Render on until slot 1's worker has found a free item and waits on the board.
        ASSERT_TRUE(PumpUntil([&] { return simulator_->GetBoard(0).WaitingReads() > 0; }));

        // The worker is ended through its controller after the grace period.
        EXPECT_EQ(dialog.StopMonitoring(), 0);
        EXPECT_FALSE(dialog.IsMonitoringRunning());
        EXPECT_FALSE(Controller(2).IsOpen());
        // A failure message the ended worker may still ask for is dismissed at once.
        for (const auto& record : sink_.Records()) {
            EXPECT_TRUE(record.dismissed) << record.text;
        }

        // Once the board answers again, monitoring works as before.
        simulator_->Release(0);
        sink_.Clear();
        ClickButton(res::kMonitoringCheck);
        ASSERT_TRUE(dialog.IsMonitoringRunning());
        dialog.Preview(1).Reset();
        EXPECT_TRUE(PumpUntil([&] { return Drawn(dialog.Preview(1)); }));
        ClickButton(res::kMonitoringCheck);
        ExpectStopped(dialog);
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace zep3d::viewer::test
