// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamDlg: the console commands: register read and write, the setting files, the information
// panel, camera power and the two display effects.
#include "transfer_setting_dlg.h"
#include "viewer/console/camera_power.h"
#include "viewer/console/register_access.h"
#include "viewer/console/setting_sender.h"
#include "viewer/res/resource_ids.h"
#include "zepsam_dlg.h"

namespace zep3d::viewer {
namespace {

// The panel's boxes with the text each one shows.
struct InformationBox {
    int id;
    std::string InformationTexts::*text;
};

constexpr InformationBox kInformationBoxes[] = {
    {res::kBoardVerBox, &InformationTexts::boardVer},
    {res::kPllBox, &InformationTexts::pll},
    {res::kStatusBABox, &InformationTexts::statusBA},
    {res::kStatusOPBox, &InformationTexts::statusOP},
    {res::kOrgSizeWBox, &InformationTexts::orgSizeW},
    {res::kOrgSizeHBox, &InformationTexts::orgSizeH},
    {res::kCutXBox, &InformationTexts::cutX},
    {res::kCutYBox, &InformationTexts::cutY},
    {res::kCutSizeWBox, &InformationTexts::cutSizeW},
    {res::kCutSizeHBox, &InformationTexts::cutSizeH},
    {res::kMonSizeWBox, &InformationTexts::monSizeW},
    {res::kMonSizeHBox, &InformationTexts::monSizeH},
    {res::kHwVersionBox, &InformationTexts::hwVersion},
    {res::kFwVersionBox, &InformationTexts::fwVersion},
};

}  // namespace

ChannelController& CZEPsamDlg::SelectedController() const { return Controller(selectedBoard_ + 1); }

void CZEPsamDlg::OnRegisterRead() {
    if (!ReadBoardSelection()) {
        return;  // no board present
    }
    const std::string slaveId = GetDlgItemText(res::kSlaveIdEdit);
    const std::string subAddress = GetDlgItemText(res::kSubAddressEdit);
    // The Value box is where the answer goes; what it holds now plays no part.
    const std::optional<std::string> value =
        ReadRegister(SelectedController(), {slaveId, subAddress, {}}, console_);
    if (value) {
        SetDlgItemText(res::kValueEdit, *value);
    }
}

void CZEPsamDlg::OnRegisterWrite() {
    if (!ReadBoardSelection()) {
        return;
    }
    const std::string slaveId = GetDlgItemText(res::kSlaveIdEdit);
    const std::string subAddress = GetDlgItemText(res::kSubAddressEdit);
    const std::string value = GetDlgItemText(res::kValueEdit);
    // A failed write has shown its message; a good one shows nothing.
    (void)WriteRegister(SelectedController(), {slaveId, subAddress, value}, console_);
}

void CZEPsamDlg::OnTransferSetting() {
    ZEPtrnsfersetDlg dialog(settings_.transferPaths, this);
    if (dialog.DoModal() == res::kIdOk) {
        settings_.transferPaths = dialog.Paths();  // written to the settings file at the end
    }
}

void CZEPsamDlg::OnSends() {
    // The slots found present at start-up are those whose "view" button is enabled.
    const std::optional<int> lastSlot = SendSettingFiles(
        [this](int slot) -> ChannelController& { return Controller(slot); },
        settings_.transferPaths,
        [this](int slot) { return IsDlgItemEnabled(res::kViewButton[slot - 1]); }, console_);
    if (lastSlot) {
        // The main view follows the board last sent to from the next render tick on.
        selectedBoard_ = *lastSlot - 1;
        CheckRadioButton(res::kBoardRadioFirst, res::kBoardRadioLast,
                         res::kBoardRadioFirst + selectedBoard_);
    }
}

void CZEPsamDlg::OnRefresh() {
    if (!ReadBoardSelection()) {
        return;
    }
    const CFrameData* monitored = IsMonitoringRunning() ? &displayPicture_ : nullptr;
    const std::optional<InformationTexts> texts =
        ReadInformationPanel(SelectedController(), monitored, console_);
    if (texts) {
        ShowInformation(*texts);
    }  // otherwise the panel keeps what it showed, after the messages
}

void CZEPsamDlg::ShowInformation(const InformationTexts& texts) {
    for (const InformationBox& box : kInformationBoxes) {
        SetDlgItemText(box.id, texts.*box.text);
    }
}

void CZEPsamDlg::OnCameraPower() {
    if (!ReadBoardSelection()) {
        return;
    }
    if (IsMonitoringRunning()) {
        // No worker may use the board while its camera's power changes. The button is disabled
        // while monitoring runs, so only a direct call gets here.
        (void)StopMonitoring();  // the stop ends the workers whatever it answers
        CheckDlgButton(res::kMonitoringCheck, false);
        EnableMonitoringLockedButtons(true);
    }
    const std::optional<std::string> caption = ToggleCameraPower(SelectedController(), console_);
    if (caption) {
        SetDlgItemText(res::kCameraPowerButton, *caption);
    }
}

void CZEPsamDlg::OnBinariseView() {
    // The conversion reads the flag on this thread, so the next frame of every board has it.
    effects_.binariseOn = !effects_.binariseOn;
    CheckDlgButton(res::kBinariseCheck, effects_.binariseOn);
}

void CZEPsamDlg::OnLevelView() {
    effects_.levelOn = !effects_.levelOn;
    CheckDlgButton(res::kLevelCheck, effects_.levelOn);
}

}  // namespace zep3d::viewer
