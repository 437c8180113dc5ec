// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamDlg: construction, opening and closing, the system menu and the board selection.
#include "zepsam_dlg.h"

#include "about_dlg.h"
#include "client/call_watchdog.h"
#include "viewer/res/resource_ids.h"
#include "viewer/res/viewer_icon.h"
#include "viewer/res/viewer_resources.h"

namespace zep3d::viewer {
namespace {

// Each board call of a console command runs under a bus-reset watchdog, so that a board that
// stopped answering fails the call instead of freezing the window.
BoardCallWatch WatchBoardCalls(const SessionTimings& timings) {
    // Grace and period are copied into the lambda, so it stays usable after the timings reference
    // is gone. The watch is handed back as a shared pointer to void: the console code needs no
    // knowledge of its type, yet dropping the last copy still runs the ScopedCallWatch destructor.
    // The watch therefore lasts exactly as long as the caller keeps the handle.
    return [grace = timings.boardCallGrace,
            period = timings.busResetPeriod](ChannelController& controller) {
        return std::static_pointer_cast<void>(
            std::make_shared<zep3d::client::ScopedCallWatch>(controller.Exports(), grace, period));
    };
}

}  // namespace

// env_ is declared first and so initialised first. The later initialisers must read env_, because
// the parameter has been moved from by then.
CZEPsamDlg::CZEPsamDlg(ViewerEnvironment environment, CDialog* parent)
    : CDialog(res::MainDialogTemplate(), parent),
      env_(std::move(environment)),
      console_{*env_.messages, *env_.strings, *env_.sleeper, WatchBoardCalls(env_.timings)},
      icon_{res::kMainIcon, res::MainIconXpm()},
      session_(env_.controllers, *env_.sleeper, env_.timings) {
    BindHandlers();
}

// Covers a dialog destroyed while monitoring still runs. The stop has to happen here, while
// session_ and the controllers it uses still exist.
CZEPsamDlg::~CZEPsamDlg() {
    if (IsMonitoringRunning()) {
        (void)StopMonitoring();
    }
}

void CZEPsamDlg::BindHandlers() {
    OnClicked(res::kMonitoringCheck, [this] { OnMonitoring(); });
    OnClicked(res::kColorbarCheck, [this] { OnColorbar(); });
    OnClicked(res::kBitmapSaveButton, [this] { OnBitmapSave(); });
    OnClicked(res::kSettingButton, [this] { OnSetting(); });
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        // Relies on consecutive radio ids in slot order: slot 3 gives kBoardRadioFirst + 2. The
        // lambda below copies the value because this local ends with each pass.
        const int radio = res::kBoardRadioFirst + slot - 1;
        OnClicked(res::kViewButton[slot - 1], [this, radio] { SelectView(radio); });
    }
    OnClicked(res::kReadButton, [this] { OnRegisterRead(); });
    OnClicked(res::kWriteButton, [this] { OnRegisterWrite(); });
    OnClicked(res::kTransferSetButton, [this] { OnTransferSetting(); });
    OnClicked(res::kSendsButton, [this] { OnSends(); });
    OnClicked(res::kRefreshButton, [this] { OnRefresh(); });
    OnClicked(res::kCameraPowerButton, [this] { OnCameraPower(); });
    OnClicked(res::kBinariseCheck, [this] { OnBinariseView(); });
    OnClicked(res::kLevelCheck, [this] { OnLevelView(); });
    // "Reserve" has no handler: it only shows itself pressed and released.
}

bool CZEPsamDlg::OnInitDialog() {
    InitSystemMenu();
    SetIcon(icon_);

    (void)mainView_.AttachToControl(res::kMainView, *this);  // a missing pane only stays empty
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        (void)previews_[slot - 1].AttachToControl(res::kPreview[slot - 1], *this);
    }
    ShowPanes();

    // Must precede the rest of the set-up, which takes picture types, effect thresholds and two
    // button labels from settings_.
    settings_ = settings::ReadViewerSettings(env_.settingsPath);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        session_.SetPictureType(slot, settings_.pictureType[slot - 1]);
    }
    SetWindowText(MainCaption(env_.productVersion));
    effects_.levelStep = settings_.lensStep;
    effects_.levelThreshold = settings_.lensTh;
    effects_.binariseThreshold = settings_.binTh;
    // ShowPanes has set this flag, so clearing it has to come after that call.
    mainViewOn_ = false;
    SetDlgItemText(res::kBinariseCheck, settings_.button8);
    SetDlgItemText(res::kLevelCheck, settings_.button9);
    InitBoardSelection();
    return true;
}

// An empty about text drops both the separator and the item; the inspection entries are appended
// either way.
void CZEPsamDlg::InitSystemMenu() {
    const std::string about = env_.strings->Load(res::kIdsAboutBox);
    if (!about.empty()) {
        AppendSystemMenuSeparator();
        AppendSystemMenuItem(res::kIdmAboutBox, about);
    }
    AppendInspectMenu();
}

void CZEPsamDlg::OnSysCommand(int commandId) {
    // Windows reserves the low four bits of a system command, so they are masked off: 0x0013
    // compares as 0x0010. An id handled here needs those bits zero to match.
    if ((commandId & 0xFFF0) == res::kIdmAboutBox) {
        CAboutDlg about(icon_, this);
        (void)about.DoModal();
        return;
    }
    RunInspectCommand(commandId & 0xFFF0, MainViewSlot());
}

// Needs the present flags from the slot probe. With boards in slots 2 and 4, radio 2 is checked,
// slots 1 and 3 are disabled, and slot 4 stays enabled but unchecked. With no board nothing is
// checked. selectedBoard_ is not touched here.
void CZEPsamDlg::InitBoardSelection() {
    bool checked = false;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const int radio = res::kBoardRadioFirst + slot - 1;
        if (IsPresent(slot) && !checked) {
            CheckRadioButton(res::kBoardRadioFirst, res::kBoardRadioLast, radio);
            checked = true;
        } else if (!IsPresent(slot)) {
            EnableDlgItem(res::kViewButton[slot - 1], false);
            EnableDlgItem(radio, false);
        }
    }
}

bool CZEPsamDlg::ReadBoardSelection() {
    const int radio = GetCheckedRadioButton(res::kBoardRadioFirst, res::kBoardRadioLast);
    if (radio == 0) {
        return false;
    }
    // Stored from zero: the third radio button gives 2, which MainViewSlot turns back into slot 3.
    selectedBoard_ = radio - res::kBoardRadioFirst;
    return true;
}

void CZEPsamDlg::ShowPanes() {
    mainViewOn_ = true;
    ShowDlgItem(res::kMainView, true);
    mainView_.Reset();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        ShowDlgItem(res::kPreview[slot - 1], true);
        previews_[slot - 1].Reset();
    }
}

// The order matters: monitoring stops before the recordings are completed, and the settings are
// written last.
void CZEPsamDlg::OnDestroy() {
    if (colorBar_) {
        colorBar_->Close();  // as its close box: it keeps its base choice
    }
    CloseInspectWindows();
    (void)StopMonitoring();  // nobody looks at the result: the dialog goes either way
    StopAllRecordings();     // the files are completed once no frame comes any more
    // The session holds the picture types in use, so they are copied back; otherwise the file
    // would keep the values in settings_.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        settings_.pictureType[slot - 1] = session_.PictureType(slot);
    }
    // A failed write is not reported: the values are lost for the next run.
    (void)settings::WriteViewerSettings(env_.settingsPath, settings_);
}

// Other controls keep their state, including the view buttons disabled for absent slots.
void CZEPsamDlg::EnableMonitoringLockedButtons(bool enable) {
    for (int id : {res::kSettingButton, res::kCameraPowerButton}) {
        EnableDlgItem(id, enable);
    }
}

void CZEPsamDlg::ShowMessageById(int id) { env_.messages->Show(env_.strings->Load(id)); }

// The slot counts from 1 and is not range-checked, so callers must pass 1 to kSlotCount.
ChannelController& CZEPsamDlg::Controller(int slot) const { return *env_.controllers[slot - 1]; }

// Reads the stored flag without accessing the board, so a board plugged in later does not show
// until the flag is set again.
bool CZEPsamDlg::IsPresent(int slot) const { return Controller(slot).IsPresent(); }

}  // namespace zep3d::viewer
