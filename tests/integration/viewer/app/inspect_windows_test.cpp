// SPDX-License-Identifier: LGPL-2.1-or-later
// The inspection windows over simulated boards: opened from the panes' context menu and the
// system menu with clicks into the menus, the histogram's clipped shares of a known picture, the
// zoom's read-out at known pixels, the PNG snapshot, and a recording read back.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <cstdio>

#include "viewer/res/resource_ids.h"
#include "viewer_harness.h"

#ifdef ZEP_RECORDING
#include "tests/unit/viewer/record/read_back.h"
#endif

namespace zep3d::viewer::test {
namespace {

using Texts = std::vector<std::string>;

// Luma 0 in the top-left quadrant, 255 in the top-right, 10 at the bottom: a quarter of the
// picture at each end of the scale, in luma and in each colour.
std::unique_ptr<sim::FramePattern> Clips(unsigned) {
    return std::make_unique<GreyQuadrants>(std::array<uint8_t, 4>{0, 255, 10, 10});
}

class InspectWindows : public ViewerHarness {
protected:
    // The right click at (x, y) of the main dialog, then a left click on the item of the menu
    // that pops up whose text is `item`; false when there is no such menu or item.
    bool ChooseFromContextMenu(CZEPsamDlg& dialog, int x, int y, const std::string& item) {
        QWidget* frame = Frame(dialog);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(x, y),
                                frame->mapToGlobal(QPoint(x, y)));
        QApplication::sendEvent(frame, &event);
        QMenu* menu = nullptr;
        if (!PumpUntil([&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr && menu->isVisible();
            })) {
            return false;
        }
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == item) {
                const QPoint centre = menu->actionGeometry(action).center();
                QMouseEvent press(QEvent::MouseButtonPress, centre, menu->mapToGlobal(centre),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, centre, menu->mapToGlobal(centre),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(menu, &press);
                QApplication::sendEvent(menu, &release);
                QApplication::processEvents();
                return true;
            }
        }
        menu->close();
        return false;
    }

    static QPoint Centre(const ui::Rect& r) {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    void MoveMouse(CDialog& dialog, int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y),
                         Frame(dialog)->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Frame(dialog), &move);
    }
};

TEST_F(InspectWindows, EachWindowOpensFromItsMenuForItsBoard) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 96, 64)}, Clips);
    CZEPsamDlg& dialog = OpenDialog();
    const QPoint preview2 = Centre(dialog.GetDlgItemRect(res::kPreview[1]));
    const QPoint main = Centre(dialog.GetDlgItemRect(res::kMainView));

    // Board 2's pane offers board 2's windows; board 1 is the main view's.
    ASSERT_TRUE(ChooseFromContextMenu(dialog, preview2.x(), preview2.y(), "Board 2: Histogram..."));
    ASSERT_NE(dialog.HistogramWindow(2), nullptr);
    EXPECT_TRUE(dialog.HistogramWindow(2)->IsWindowVisible());
    EXPECT_EQ(dialog.HistogramWindow(2)->GetWindowText(), "Histogram - Board 2");
    EXPECT_EQ(dialog.HistogramWindow(1), nullptr);
    ASSERT_TRUE(ChooseFromContextMenu(dialog, main.x(), main.y(), "Board 1: Frame figures..."));
    ASSERT_NE(dialog.FiguresWindow(1), nullptr);
    // The dialog's face pops up the system menu: about box, then the main view's board.
    const Texts system = dialog.SystemMenuItems();
    ASSERT_GE(system.size(), 5u);
    EXPECT_EQ(Texts(system.begin() + 2, system.begin() + 5),
              (Texts{"Frame figures...", "Histogram...", "Zoom..."}));
    ASSERT_TRUE(ChooseFromContextMenu(dialog, 2, 2, "Zoom..."));
    ASSERT_NE(dialog.ZoomWindow(), nullptr);
    EXPECT_EQ(dialog.ZoomWindow()->GetWindowText(), "Zoom - Board 1");
    // No menu of its own over a pane without a board.
    EXPECT_TRUE(dialog
                    .ContextMenuItemsAt(Centre(dialog.GetDlgItemRect(res::kPreview[3])).x(),
                                        Centre(dialog.GetDlgItemRect(res::kPreview[3])).y())
                    .empty());

    // Live figures while monitoring; the caption keeps its text.
    ClickButton(res::kMonitoringCheck);
    CFiguresDlg* figures = dialog.FiguresWindow(1);
    ASSERT_TRUE(PumpUntil([&] { return figures->GetDlgItemText(res::kFiguresBox[2]) != "0"; }));
    ASSERT_TRUE(
        PumpUntil([&] { return figures->GetDlgItemText(res::kFiguresBox[0]) != "0.00"; }, 5s));
    EXPECT_EQ(figures->GetDlgItemText(res::kFiguresBox[1]), "100.00");  // the board's rate word
    EXPECT_EQ(figures->GetDlgItemText(res::kFiguresBox[4]), "0");
    ClickButton(res::kMonitoringCheck);

    // Closing the main dialog closes them all.
    CloseDialog();
    QApplication::processEvents();
}

TEST_F(InspectWindows, HistogramShowsTheClippedSharesOfAKnownPicture) {
    ServeAndProbe({Board(1, 64, 48)}, Clips);
    CZEPsamDlg& dialog = OpenDialog();
    dialog.OpenHistogram(1);
    CHistogramDlg* histogram = dialog.HistogramWindow(1);
    ASSERT_NE(histogram, nullptr);
    ClickButton(res::kMonitoringCheck);
    const std::string quarterEach = "0: 25.00 %   255: 25.00 %";
    ASSERT_TRUE(PumpUntil([&] {
        return histogram->GetDlgItemText(res::kHistogramClippingBox) == quarterEach;
    })) << histogram->GetDlgItemText(res::kHistogramClippingBox);
    EXPECT_FALSE(IsPlain(ToImage(histogram->Pane().Offscreen())));
    // The switch to red: grey pixels have the same shares in each colour.
    Item<QAbstractButton>(*histogram, res::kHistogramLumaRadio + 1)->click();
    ASSERT_TRUE(PumpUntil([&] { return histogram->LastHistogram().counts[10] > 0; }));
    EXPECT_EQ(histogram->GetDlgItemText(res::kHistogramClippingBox), quarterEach);
    ClickButton(res::kMonitoringCheck);
}

TEST_F(InspectWindows, ZoomReadsThePixelUnderThePointerAtEachFactor) {
    ServeAndProbe({Board(1, 64, 48)}, Clips);
    CZEPsamDlg& dialog = OpenDialog();
    dialog.OpenZoom();
    CZoomDlg* zoom = dialog.ZoomWindow();
    ASSERT_NE(zoom, nullptr);
    ClickButton(res::kMonitoringCheck);
    ASSERT_TRUE(PumpUntil([&] { return !IsPlain(ToImage(zoom->Pane().Offscreen())); }));
    ClickButton(res::kMonitoringCheck);

    const ui::Rect pane = zoom->GetDlgItemRect(res::kZoomPane);
    auto readout = [&](int paneX, int paneY) {
        MoveMouse(*zoom, pane.left + 1 + paneX, pane.top + 1 + paneY);  // inside the border
        Texts texts{zoom->GetDlgItemText(res::kZoomPosEdit)};
        for (int id : res::kZoomRgbEdit) texts.push_back(zoom->GetDlgItemText(id));
        for (int id : res::kZoomYuvEdit) texts.push_back(zoom->GetDlgItemText(id));
        return texts;
    };
    EXPECT_EQ(readout(0, 0), (Texts{"x:1 y:1", "0", "0", "0", "0", "128", "128"}));
    EXPECT_EQ(readout(40, 5), (Texts{"x:41 y:6", "255", "255", "255", "255", "128", "128"}));
    Item<QAbstractButton>(*zoom, res::kZoomFactorRadioLast)->click();  // 4x
    EXPECT_EQ(zoom->View().Factor(), 4);
    // The picture is smaller than the pane at 4x too: it stays at the corner.
    EXPECT_EQ(readout(4 * 40 + 3, 4 * 30 + 3),
              (Texts{"x:41 y:31", "10", "10", "10", "10", "128", "128"}));
    // Beyond the picture the position empties.
    EXPECT_EQ(readout(4 * 64 + 2, 0)[0], "");
    // The pane shows 4 x 4 blocks: the pixels of a block are equal.
    const QImage shown = ToImage(zoom->Pane().Offscreen());
    EXPECT_EQ(shown.pixel(4 * 40, 0), shown.pixel(4 * 40 + 3, 3));
    EXPECT_EQ(shown.pixel(4 * 40, 0), qRgb(255, 255, 255));
}

TEST_F(InspectWindows, SnapshotAsPngReadsBackAtTheBoardsSize) {
    ServeAndProbe({Board(1, 96, 64)});
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kMonitoringCheck);
    ASSERT_TRUE(PumpUntil([&] { return !IsPlain(ToImage(dialog.MainView().Offscreen())); }));
    const std::string path = (scratch_ / "snapshot.png").string();
    auto watch = OnNextModal<QFileDialog>([&](QFileDialog& files) {
        EXPECT_EQ(files.defaultSuffix(), "bmp");  // BMP stays the default
        EXPECT_TRUE(files.nameFilters().join("|").contains("*.png"));
        files.selectFile(QString::fromStdString(path));
        static_cast<QDialog&>(files).accept();
    });
    ClickButton(res::kBitmapSaveButton);
    ClickButton(res::kMonitoringCheck);
    EXPECT_EQ(sink_.Texts(), Texts{});
#ifdef ZEP_IDENTIFY_PROGRAM
    const std::string command =
        std::string(ZEP_IDENTIFY_PROGRAM) + " -format '%m %w %h' '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[128] = {};
    const std::string output = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
    ASSERT_EQ(::pclose(pipe), 0) << output;
    EXPECT_EQ(output, "PNG 96 64");
#endif
}

#ifdef ZEP_RECORDING
TEST_F(InspectWindows, RecordingKeepsEveryFrameShownAndReadsBack) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 96, 64)});
    CZEPsamDlg& dialog = OpenDialog();
    const std::string path = (scratch_ / "board2.mkv").string();
    auto watch = OnNextModal<QFileDialog>([&](QFileDialog& files) {
        files.selectFile(QString::fromStdString(path));
        static_cast<QDialog&>(files).accept();
    });
    const QPoint preview2 = Centre(dialog.GetDlgItemRect(res::kPreview[1]));
    ASSERT_TRUE(
        ChooseFromContextMenu(dialog, preview2.x(), preview2.y(), "Board 2: Record raw 4:2:2..."));
    ASSERT_TRUE(dialog.IsRecording(2));
    ClickButton(res::kMonitoringCheck);
    ASSERT_TRUE(PumpUntil([&] { return dialog.Figures(2).framesShown >= 60; }, 10s));
    ASSERT_TRUE(
        ChooseFromContextMenu(dialog, preview2.x(), preview2.y(), "Board 2: Stop recording"));
    EXPECT_FALSE(dialog.IsRecording(2));
    const std::uint64_t shown = dialog.Figures(2).framesShown;
    ClickButton(res::kMonitoringCheck);
    EXPECT_EQ(sink_.Texts(), Texts{});

    const record::test::ReadBack back = record::test::ReadRecording(path);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.width, 96);
    EXPECT_EQ(back.height, 64);
    // Every frame shown went to the file (none was dropped at this size).
    EXPECT_NEAR(static_cast<double>(back.frames), static_cast<double>(shown), shown / 100.0 + 1);
}
#endif

}  // namespace
}  // namespace zep3d::viewer::test
