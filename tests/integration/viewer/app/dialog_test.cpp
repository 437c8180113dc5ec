// SPDX-License-Identifier: LGPL-2.1-or-later
// The main dialog from its template: controls, layout, caption, board selection, settings.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <sstream>

#include "viewer/app/rate_caption.h"
#include "viewer/platform/qt/qt_file_dialogs.h"
#include "viewer/res/resource_ids.h"
#include "viewer/res/viewer_resources.h"
#include "viewer_harness.h"

namespace zep3d::viewer::test {
namespace {

using ui::ControlKind;

// Most tests here open the real main dialog through the harness and compare its controls, texts
// and window state with the template, with the presence flags of the controllers or with the
// settings file. The dialog takes up presence and settings while it opens, so a test prepares both
// before OpenDialog. Settings reach the file again when the dialog closes, so they are read back
// after CloseDialog. The last two tests need no window: they call the functions that format the
// rate caption and convert file filters.
class MainDialog : public ViewerHarness {};

// Tells whether a widget is what the template asked for. Push buttons and push-like check boxes
// are both QPushButton, and the two edit kinds are both QLineEdit, so the class alone is not
// enough and the checkable or readOnly property decides. A kind without a case yields false, so a
// template using a new kind fails until it gets a case here.
bool HasKind(QWidget* widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::kPushButton:
            return qobject_cast<QPushButton*>(widget) && !widget->property("checkable").toBool();
        case ControlKind::kPushLikeCheckBox:
            return qobject_cast<QPushButton*>(widget) && widget->property("checkable").toBool();
        case ControlKind::kRadioButton:
            return qobject_cast<QRadioButton*>(widget) != nullptr;
        case ControlKind::kEdit:
            return qobject_cast<QLineEdit*>(widget) && !widget->property("readOnly").toBool();
        case ControlKind::kReadOnlyEdit:
            return qobject_cast<QLineEdit*>(widget) && widget->property("readOnly").toBool();
        case ControlKind::kPicturePane:
            // A picture pane is recognised by letting mouse events through, not by its class.
            return widget->testAttribute(Qt::WA_TransparentForMouseEvents);
        default:
            return false;
    }
}

TEST_F(MainDialog, BuildsEveryControlOfItsTemplateWhereTheDialogUnitsPutIt) {
    CZEPsamDlg& dialog = OpenDialog();
    const auto& dialogTemplate = res::MainDialogTemplate();
    const ui::DialogBaseUnits units = ui::QtWindowOf(dialog).BaseUnits();
    ASSERT_GT(units.x, 0);
    // The template size is in dialog units. The expected pixels come from the dialog's own base
    // units, so no pixel count is tied to one font.
    EXPECT_EQ(Frame(dialog)->size(), ui::DialogUnitsToPixels(units, 539, 336));
    for (const auto& control : dialogTemplate.controls) {
        // Controls sharing the "no id" value cannot be looked up one by one, so they are left out.
        if (control.id == ui::kNoControlId) {
            continue;
        }
        SCOPED_TRACE(control.id);
        QWidget* widget = Item<QWidget>(dialog, control.id);
        // Must stop the test here, because the geometry check below dereferences the widget.
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(HasKind(widget, control.kind));
        EXPECT_EQ(widget->geometry(), ui::DialogUnitsToPixels(units, control.x, control.y,
                                                              control.width, control.height));
        // The captions of these two boxes come from the settings, not the template. Without a
        // BUTTON8 entry the first shows "Button8"; a later test sets the entry and sees its text
        // instead.
        EXPECT_EQ(dialog.GetDlgItemText(control.id), control.id == res::kBinariseCheck ? "Button8"
                                                     : control.id == res::kLevelCheck
                                                         ? "Button9"
                                                         : control.text);
    }
    EXPECT_EQ(Item<QWidget>(dialog, 4242), nullptr);
}

TEST_F(MainDialog, CaptionSystemMenuAndKeys) {
    CZEPsamDlg& dialog = OpenDialog();
    EXPECT_EQ(dialog.GetWindowText(), "ZEPsam4_Zuvo Ver.3.0.2.0");
    // The about box first, then the inspection windows and the recording of the main view's board.
    std::vector<std::string> expected{"", "&About ZEPsam4_Zuvo...", "Frame figures...",
                                      "Histogram...", "Zoom..."};
#ifdef ZEP_RECORDING
    expected.insert(expected.end(), {"Record raw 4:2:2...", "Record H.264...", "Stop recording"});
#endif
    EXPECT_EQ(dialog.SystemMenuItems(), expected);
    const QList<QAction*> items = Frame(dialog)->SystemMenu().actions();
    // Guards the indexing of items[0] and items[1] below.
    ASSERT_EQ(items.size(), static_cast<qsizetype>(expected.size()));
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_EQ(items[1]->text().toStdString(), "&About ZEPsam4_Zuvo...");
    std::string aboutCaption;
    std::string aboutText;
    // Registered before the menu entry is triggered, since the modal box blocks the test until
    // this handler presses OK. The texts are copied into locals so that they can be checked once
    // the box has gone.
    const auto watch = OnNextModal<CDialog>([&](CDialog& about) {
        aboutCaption = about.GetWindowText();
        for (const QLabel* label : Frame(about)->findChildren<QLabel*>()) {
            // The bar marks the end of each label, so the search below also proves that nothing
            // follows the version number.
            aboutText += label->text().toStdString() + "|";
        }
        Item<QPushButton>(about, res::kIdOk)->click();
    });
    items[1]->trigger();  // returns when OK closed the about box
    EXPECT_EQ(aboutCaption, "About ZEPsam4_Zuvo");
    EXPECT_NE(aboutText.find("ZEPsam4_Zuvo Version 3.0.2.0|"), std::string::npos);

    // Enter in an edit box leaves the dialog open; Esc closes it.
    Item<QLineEdit>(dialog, res::kSlaveIdEdit)->setFocus();
    // sendEvent delivers the key before it returns, so the visibility can be checked on the next
    // line without pumping events.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Item<QLineEdit>(dialog, res::kSlaveIdEdit), &enter);
    EXPECT_TRUE(dialog.IsWindowVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Frame(dialog), &escape);
    EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(MainDialog, PresentSlotsEnableTheirRadioAndViewButtonsAndTheFirstIsChecked) {
    struct Case {
        std::array<bool, 4> present;
        int checked;  // radio id, 0 for none
    };
    // Radio ids run on from 1159 for slot 1. With slots 2 and 4 present the first present one is
    // slot 2, hence 1160.
    for (const Case& c :
         {Case{{false, true, false, true}, 1160}, Case{{true, true, true, true}, 1159},
          Case{{false, false, false, false}, 0}}) {
        for (int slot = 1; slot <= 4; ++slot) {
            // Set before the dialog opens, as the radio and view buttons are enabled from these
            // flags.
            Controller(slot).SetPresent(c.present[slot - 1]);
        }
        CZEPsamDlg& dialog = OpenDialog();
        EXPECT_EQ(dialog.GetCheckedRadioButton(res::kBoardRadioFirst, res::kBoardRadioLast),
                  c.checked);
        for (int slot = 1; slot <= 4; ++slot) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(dialog.IsDlgItemEnabled(res::kBoardRadioFirst + slot - 1),
                      c.present[slot - 1]);
            EXPECT_EQ(dialog.IsDlgItemEnabled(res::kViewButton[slot - 1]), c.present[slot - 1]);
        }
        // Closed inside the loop so that the next case opens a dialog with its own flags.
        CloseDialog();
    }
}

TEST_F(MainDialog, ReadsTheSettingsWhenItOpensAndWritesThemWhenItCloses) {
    std::ofstream(env_.settingsPath.file)
        << "[INI_SDK]\r\nPICTURETYPE_2=3\r\nMON_CUTW=-640\r\nBINTH=99\r\nBUTTON8=Binarise\r\n";
    CZEPsamDlg& dialog = OpenDialog();
    // The keys count from 1 and the array from 0, so PICTURETYPE_2 lands in element 1.
    EXPECT_EQ(dialog.Settings().pictureType[1], 3);
    EXPECT_EQ(dialog.Settings().monCutW, -640);
    EXPECT_EQ(dialog.GetDlgItemText(res::kBinariseCheck), "Binarise");
    CloseDialog();

    std::stringstream written;
    written << std::ifstream(env_.settingsPath.file).rdbuf();
    EXPECT_NE(written.str().find("PICTURETYPE_2=3"), std::string::npos);
    EXPECT_NE(written.str().find("MON_CUTW=-640"), std::string::npos);
    // This key was not in the file above, so closing also writes settings that the operator never
    // entered.
    EXPECT_NE(written.str().find("MONTIMEOUT=0"), std::string::npos);
    // Kept as the operator wrote them; never written by the viewer.
    EXPECT_NE(written.str().find("BINTH=99"), std::string::npos);
    EXPECT_EQ(written.str().find("LENSSTEP"), std::string::npos);
}

TEST(RateCaption, ScalesTheReportedRateByTheShareOfFramesDrawn) {
    struct Case {
        RateCounters counters;
        const char* text;
    };
    // The second counter is the rate in hundredths, and the share drawn is the first over the sum
    // of the first and third: 3000 is 30.00, and 100 / (100 + 20) of it is 25.00. In {0, 0, 0} and
    // {1, 100, -1} that sum is 0, and the drawn rate must come out as 0.00.
    for (const Case& c :
         {Case{{100, 3000, 20}, "25.00 / 30.00"}, Case{{0, 3000, 5}, "0.00 / 30.00"},
          Case{{0, 0, 0}, "0.00 / 0.00"}, Case{{30, 1500, 0}, "15.00 / 15.00"},
          Case{{1, 100, -1}, "0.00 / 1.00"}}) {
        EXPECT_EQ(FormatRateText(c.counters), c.text);
    }
    EXPECT_EQ(MainCaption("3.0.2.0", "1.00 / 2.00"), "ZEPsam4_Zuvo Ver.3.0.2.0 - 1.00 / 2.00");
}

TEST(FileDialogFilter, EachPairBecomesOneQtFilter) {
    // The input lists a name and its patterns in turn, split by bars. The pattern part in the
    // name's brackets must not appear twice, and "*.*" turns into "*", which in Qt also matches
    // names without a dot.
    EXPECT_EQ(ui::FilterToQt("Bitmap (*.bmp)|*.bmp|All files (*.*)|*.*||").toStdString(),
              "Bitmap (*.bmp);;All files (*)");
    // Several patterns are split by semicolons in the input and by blanks in Qt's form.
    EXPECT_EQ(ui::FilterToQt("Setting files|*.dat;*.txt||").toStdString(),
              "Setting files (*.dat *.txt)");
    EXPECT_EQ(ui::FilterToQt("").toStdString(), "");
    // A name without patterns makes no filter at all, rather than one with empty brackets.
    EXPECT_EQ(ui::FilterToQt("No patterns|").toStdString(), "");
}

}  // namespace
}  // namespace zep3d::viewer::test
