// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPcmdsetDlg: the command setting dialog.
#include "command_setting_dlg.h"

#include "viewer/res/resource_ids.h"
#include "viewer/res/viewer_resources.h"

namespace zep3d::viewer {
namespace {

// The picture type of each button of a board, in the order of res::kPictureTypeRadio.
constexpr int kButtonPictureType[4] = {0, 8, 3, 10};

}  // namespace

// The values are copied, so leaving the dialog without "Set" does not touch the caller's. The
// controller array and the console are held by reference and must outlive the dialog.
CZEPcmdsetDlg::CZEPcmdsetDlg(const CommandSettings& values,
                             const std::array<ChannelController*, 4>& controllers,
                             const ConsoleContext& console, CDialog* parent)
    : CDialog(res::CommandSettingDialogTemplate(), parent),
      values_(values),
      controllers_(controllers),
      console_(console) {}

bool CZEPcmdsetDlg::OnInitDialog() {
    ShowChoices();
    LimitText(res::kMonitoringTimeoutEdit, res::kMonitoringTimeoutChars);
    SetDlgItemText(res::kMonitoringTimeoutEdit, std::to_string(values_.monitorTimeout));
    return true;
}

void CZEPcmdsetDlg::ShowChoices() {
    for (int board = 0; board < 4; ++board) {
        // The mapped type is stored back, so values_ agrees with the button that gets checked. A
        // mapped type of 3, for example, matches index 2 and checks the board's third button.
        values_.pictureType[board] = ShownPictureType(values_.pictureType[board]);
        for (int button = 0; button < 4; ++button) {
            if (kButtonPictureType[button] == values_.pictureType[board]) {
                CheckDlgButton(res::kPictureTypeRadio[board][button], true);
            }
        }
        CheckDlgButton(res::kVsNegCheck[board], values_.vsNeg[board] != 0);
    }
}

void CZEPcmdsetDlg::ReadChoices() {
    for (int board = 0; board < 4; ++board) {
        const int(&buttons)[4] = res::kPictureTypeRadio[board];
        // The second button is not asked: 8 is the result when none of the other three is checked,
        // so a board with no button checked also gets 8.
        values_.pictureType[board] = IsDlgButtonChecked(buttons[0])   ? 0
                                     : IsDlgButtonChecked(buttons[2]) ? 3
                                     : IsDlgButtonChecked(buttons[3]) ? 10
                                                                      : 8;
        values_.vsNeg[board] = IsDlgButtonChecked(res::kVsNegCheck[board]) ? 1 : 0;
    }
}

void CZEPcmdsetDlg::ReadTimeout() {
    const std::optional<int> timeout =
        ParseTimeoutText(GetDlgItemText(res::kMonitoringTimeoutEdit));
    // Text that does not parse counts as 0. Nothing is reported back to OnOK, which carries on
    // with that 0 after the message.
    if (!timeout) {
        SetFocusToItem(res::kMonitoringTimeoutEdit);
        values_.monitorTimeout = 0;
        console_.ShowString(res::kIdsInputError);
        return;
    }
    values_.monitorTimeout = *timeout;
}

void CZEPcmdsetDlg::OnOK() {
    // Both reads must come before ApplyCommandSettings, which is handed values_ and not the
    // controls.
    ReadChoices();
    ReadTimeout();
    ApplyCommandSettings(controllers_, values_, console_);
    EndDialog(res::kIdOk);  // the values count whether or not the boards took them
}

}  // namespace zep3d::viewer
