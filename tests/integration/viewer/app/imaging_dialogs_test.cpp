// SPDX-License-Identifier: LGPL-2.1-or-later
// The imaging commands of the main dialog over simulated boards: the colour bar under synthetic
// mouse moves, the bitmap save while boards stream, and the command setting dialog.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <fstream>

#include "settings/settings_keys.h"
#include "viewer/app/command_setting_dlg.h"
#include "viewer/res/resource_ids.h"
#include "viewer_harness.h"

namespace zep3d::viewer::test {
namespace {

using Texts = std::vector<std::string>;

class ImagingDialogs : public ViewerHarness {
protected:
    // Monitors the boards until the main view shows a picture, then stops: the display picture
    // keeps the last board drawn.
    void ShowOnePicture(CZEPsamDlg& dialog) {
        ClickButton(res::kMonitoringCheck);
        ASSERT_TRUE(PumpUntil([&] { return !IsPlain(ToImage(dialog.MainView().Offscreen())); }));
        ClickButton(res::kMonitoringCheck);
        ASSERT_FALSE(dialog.IsMonitoringRunning());
    }

    void MoveMouse(CZEPsamDlg& dialog, int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y),
                         Frame(dialog)->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Frame(dialog), &move);
    }

    // Position, R, G, B, Y, U, V as the colour bar shows them.
    Texts Readout(CZEPcbDlg& bar) {
        Texts texts;
        for (int id : {res::kColorBarPosEdit, res::kColorBarRedEdit, res::kColorBarGreenEdit,
                       res::kColorBarBlueEdit, res::kColorBarLumaEdit, res::kColorBarBlueDiffEdit,
                       res::kColorBarRedDiffEdit}) {
            texts.push_back(bar.GetDlgItemText(id));
        }
        return texts;
    }

    // Luma 10 top left, 100 top right, 150 bottom left, 250 bottom right.
    static std::unique_ptr<sim::FramePattern> Quadrants(unsigned) {
        return std::make_unique<GreyQuadrants>(std::array<uint8_t, 4>{10, 100, 150, 250});
    }
};

TEST_F(ImagingDialogs, ColourBarFollowsThePointerOverTheMainView) {
    ServeAndProbe({Board(1, 64, 48)}, Quadrants);
    CZEPsamDlg& dialog = OpenDialog();
    const ui::Rect view = dialog.GetDlgItemRect(res::kMainView);
    const int left = view.left;
    const int top = view.top;

    ClickButton(res::kColorbarCheck);
    CZEPcbDlg* bar = dialog.ColorBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsWindowVisible());
    EXPECT_TRUE(dialog.IsDlgButtonChecked(res::kColorbarCheck));
    EXPECT_EQ(Readout(*bar), (Texts{"", "0", "0", "0", "0", "0", "0"}));
    MoveMouse(dialog, left + 1, top + 1);  // no picture yet: nothing to read
    EXPECT_EQ(Readout(*bar), (Texts{"", "0", "0", "0", "0", "0", "0"}));
    ShowOnePicture(dialog);

    // A second click brings the same window to the front and keeps the box checked.
    ClickButton(res::kColorbarCheck);
    EXPECT_EQ(dialog.ColorBar(), bar);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(res::kColorbarCheck));

    struct Case {
        int x, y;
        Texts expected;
    };
    const Case cases[] = {
        {left + 1, top + 1, {"x:1 y:1", "10", "10", "10", "10", "128", "128"}},
        {left + 64, top + 1, {"x:64 y:1", "100", "100", "100", "100", "128", "128"}},
        {left + 1, top + 48, {"x:1 y:48", "150", "150", "150", "150", "128", "128"}},
        {left + 64, top + 48, {"x:64 y:48", "250", "250", "250", "250", "128", "128"}},
    };
    for (const Case& c : cases) {
        MoveMouse(dialog, c.x, c.y);
        EXPECT_EQ(Readout(*bar), c.expected) << c.x - left << "," << c.y - top;
    }
    // Beyond the picture, on the view's border and outside the view nothing changes.
    for (const QPoint outside : {QPoint(left + 65, top + 1), QPoint(left + 1, top + 49),
                                 QPoint(left, top + 5), QPoint(left - 20, top - 20)}) {
        MoveMouse(dialog, outside.x(), outside.y());
        EXPECT_EQ(Readout(*bar), cases[3].expected);
    }

    // "Hex" switches the boxes at once; the choice is kept when the window closes.
    Item<QAbstractButton>(*bar, res::kColorBarHexCheck)->click();
    EXPECT_EQ(Readout(*bar), (Texts{"x:64 y:48", "FA", "FA", "FA", "FA", "80", "80"}));
    bar->Close();
    EXPECT_EQ(dialog.ColorBar(), nullptr);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(res::kColorbarCheck));
    EXPECT_EQ(settings::ReadSetting(env_.settingsPath, settings::keys::kClrBarHex), 1);
    QApplication::processEvents();  // the closed window lets itself go

    ClickButton(res::kColorbarCheck);
    ASSERT_NE(dialog.ColorBar(), nullptr);
    EXPECT_TRUE(dialog.ColorBar()->IsDlgButtonChecked(res::kColorBarHexCheck));
    // Moves while monitoring replaces the picture read only inside it.
    ClickButton(res::kMonitoringCheck);
    MoveMouse(dialog, left + 2, top + 2);
    (void)PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    MoveMouse(dialog, left + 3, top + 3);
    EXPECT_EQ(dialog.ColorBar()->GetDlgItemText(res::kColorBarPosEdit), "x:3 y:3");
    ClickButton(res::kMonitoringCheck);
    EXPECT_NE(dialog.ColorBar(), nullptr);  // it survives starts and stops
}

TEST_F(ImagingDialogs, BitmapSaveWritesTheDisplayPictureWhileBoardsStream) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 96, 64), Board(3, 80, 60), Board(4, 32, 24)});
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kMonitoringCheck);
    ASSERT_TRUE(PumpUntil([&] { return !IsPlain(ToImage(dialog.Preview(4).Offscreen())); }));

    const std::string base = (scratch_ / "picture").string();
    bool timersStopped = false;
    auto watch = OnNextModal<QFileDialog>([&](QFileDialog& files) {
        timersStopped = !dialog.IsTimerRunning(CZEPsamDlg::kRenderTimer) &&
                        !dialog.IsTimerRunning(CZEPsamDlg::kRateTimer);
        EXPECT_EQ(files.defaultSuffix(), "bmp");
        EXPECT_EQ(files.selectedFiles().value(0).section('/', -1), "default.bmp");
        files.selectFile(QString::fromStdString(base));  // typed without an extension
        static_cast<QDialog&>(files).accept();
    });
    ClickButton(res::kBitmapSaveButton);
    EXPECT_TRUE(timersStopped);
    EXPECT_TRUE(dialog.IsTimerRunning(CZEPsamDlg::kRenderTimer));
    EXPECT_TRUE(dialog.IsTimerRunning(CZEPsamDlg::kRateTimer));
    EXPECT_EQ(sink_.Texts(), Texts{});

    // The file holds the display picture as it was: same size, same pixels.
    const CFrameData& picture = dialog.DisplayPicture();
    const QImage saved(QString::fromStdString(base + ".bmp"));
    ASSERT_FALSE(saved.isNull());
    const int w = static_cast<int>(picture.Width());
    const int h = static_cast<int>(picture.Height());
    ASSERT_EQ(saved.size(), QSize(w, h));
    for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                           QPoint(w / 2, h / 3)}) {
        const uint8_t* bgr = picture.Buffer() + (size_t(h - 1 - p.y()) * w + p.x()) * 3;
        EXPECT_EQ(saved.pixel(p), qRgb(bgr[2], bgr[1], bgr[0])) << p.x() << "," << p.y();
    }
    ClickButton(res::kMonitoringCheck);
}

TEST_F(ImagingDialogs, BitmapSaveIntoAMissingFolderShowsTheMessageAndMonitoringGoesOn) {
    ServeAndProbe({Board(1, 64, 48)});
    CZEPsamDlg& dialog = OpenDialog();
    ClickButton(res::kMonitoringCheck);
    ASSERT_TRUE(PumpUntil([&] { return !IsPlain(ToImage(dialog.MainView().Offscreen())); }));
    auto watch = OnNextModal<QFileDialog>([&](QFileDialog& files) {
        files.selectFile(QString::fromStdString((scratch_ / "missing" / "x.bmp").string()));
        static_cast<QDialog&>(files).accept();
    });
    ClickButton(res::kBitmapSaveButton);
    EXPECT_EQ(sink_.Texts(), Texts{"Could not save Bitmap."});
    EXPECT_TRUE(dialog.IsTimerRunning(CZEPsamDlg::kRenderTimer));
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "missing"));

    // Cancelling saves nothing and shows nothing.
    sink_.Clear();
    auto cancel = OnNextModal<QFileDialog>([](QFileDialog& files) { files.reject(); });
    ClickButton(res::kBitmapSaveButton);
    EXPECT_EQ(sink_.Texts(), Texts{});
    ClickButton(res::kMonitoringCheck);
}

class CommandSetting : public ImagingDialogs {
protected:
    uint8_t ControllerRegister(int position, uint8_t reg) {
        return simulator_->GetBoard(position).WithModel(
            [reg](sim::BoardModel& model) { return model.I2c().Controller().At(reg); });
    }
    std::vector<uint32_t> LastParam(int position) {
        return simulator_->GetBoard(position).WithModel(
            [](sim::BoardModel& model) { return model.LastParam(); });
    }
};

TEST_F(CommandSetting, SetWritesEachBoardsChoicesIntoItsRegistersAndParameters) {
    {
        std::ofstream ini(env_.settingsPath.file);
        ini << "[INI_SDK]\r\nPICTURETYPE_1=8\r\nPICTURETYPE_2=5\r\nVSNEG_1=1\r\nMONMODE=3\r\n"
               "MONTIMEOUT=4\r\n";
    }
    ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});
    for (int position : {0, 1}) {
        simulator_->GetBoard(position).WithModel([](sim::BoardModel& model) {
            model.I2c().Controller().Set(0x00, 0x05);
            model.I2c().Controller().Set(0x38, 0x7F);
            return 0;
        });
    }
    OpenDialog();
    auto watch = OnNextModal<CZEPcmdsetDlg>([&](CZEPcmdsetDlg& setting) {
        // Each board shows its own choice; an unknown type shows as "UYVY".
        EXPECT_TRUE(setting.IsDlgButtonChecked(res::kPictureTypeRadio[0][1]));
        EXPECT_TRUE(setting.IsDlgButtonChecked(res::kPictureTypeRadio[1][0]));
        EXPECT_TRUE(setting.IsDlgButtonChecked(res::kVsNegCheck[0]));
        EXPECT_EQ(setting.GetDlgItemText(res::kMonitoringTimeoutEdit), "4");
        // Choosing board 2's type leaves board 1's alone.
        Item<QAbstractButton>(setting, res::kPictureTypeRadio[1][3])->click();
        EXPECT_TRUE(setting.IsDlgButtonChecked(res::kPictureTypeRadio[0][1]));
        Item<QAbstractButton>(setting, res::kPictureTypeRadio[0][2])->click();
        EXPECT_TRUE(setting.IsDlgButtonChecked(res::kPictureTypeRadio[1][3]));
        Item<QAbstractButton>(setting, res::kVsNegCheck[0])->click();  // off
        auto* timeout = Item<QLineEdit>(setting, res::kMonitoringTimeoutEdit);
        EXPECT_EQ(timeout->maxLength(), 6);
        timeout->setText("12abc");
        Item<QAbstractButton>(setting, res::kIdOk)->click();
    });
    ClickButton(res::kSettingButton);
    EXPECT_EQ(sink_.Texts(), Texts{});
    // Board 1: YUY2 clears the input mode bit, VS Neg off clears the polarity bit.
    EXPECT_EQ(ControllerRegister(0, 0x00), 0x05);
    EXPECT_EQ(ControllerRegister(0, 0x38), 0x3F);
    EXPECT_EQ(LastParam(0), (std::vector<uint32_t>{0x41, 0, 0, 0, 3, 2}));
    // Board 2: YUY2-16 sets the input mode bit.
    EXPECT_EQ(ControllerRegister(1, 0x00), 0x45);
    EXPECT_EQ(ControllerRegister(1, 0x38), 0x3F);
    EXPECT_EQ(LastParam(1), (std::vector<uint32_t>{0x41, 0, 0, 0, 3, 6}));
    EXPECT_FALSE(Controller(1).IsOpen());
    EXPECT_FALSE(Controller(2).IsOpen());

    // The values count from now on and are written when the dialog closes.
    CloseDialog();
    EXPECT_EQ(settings::ReadSetting(env_.settingsPath, settings::keys::kPictureType[0]), 3);
    EXPECT_EQ(settings::ReadSetting(env_.settingsPath, settings::keys::kPictureType[1]), 10);
    EXPECT_EQ(settings::ReadSetting(env_.settingsPath, settings::keys::kVsNeg[0]), 0);
    EXPECT_EQ(settings::ReadSetting(env_.settingsPath, settings::keys::kMonTimeout), 12);
}

TEST_F(CommandSetting, AFailingBoardShowsItsMessageAndTheOthersStillGetTheirs) {
    ServeAndProbe({Board(1, 64, 48), Board(2, 64, 48)});
    OpenDialog();
    simulator_->Unplug(0);
    auto watch = OnNextModal<CZEPcmdsetDlg>([&](CZEPcmdsetDlg& setting) {
        Item<QAbstractButton>(setting, res::kPictureTypeRadio[1][1])->click();  // UYVY-16
        Item<QLineEdit>(setting, res::kMonitoringTimeoutEdit)->setText("-3");
        Item<QAbstractButton>(setting, res::kIdOk)->click();
    });
    ClickButton(res::kSettingButton);
    // Slot 1's controller lists the boards it found before the dialog's own message.
    const Texts texts = sink_.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "An error is in the inputted value.");
    EXPECT_EQ(texts.back(), "A ZEP device cannot be opened.");
    EXPECT_EQ(ControllerRegister(1, 0x00) & 0x40, 0x40);
    EXPECT_EQ(LastParam(1).back(), 6u);

    // Esc changes nothing in the main dialog and writes nothing to the boards.
    sink_.Clear();
    auto escape = OnNextModal<CZEPcmdsetDlg>([&](CZEPcmdsetDlg& setting) {
        Item<QAbstractButton>(setting, res::kPictureTypeRadio[1][0])->click();
        Frame(setting)->reject();  // the Esc key
    });
    ClickButton(res::kSettingButton);
    EXPECT_EQ(ControllerRegister(1, 0x00) & 0x40, 0x40);
    CloseDialog();
    EXPECT_EQ(settings::ReadSetting(env_.settingsPath, settings::keys::kPictureType[1]), 8);
    EXPECT_EQ(settings::ReadSetting(env_.settingsPath, settings::keys::kMonTimeout), 0);
}

}  // namespace
}  // namespace zep3d::viewer::test
