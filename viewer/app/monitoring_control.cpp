// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamDlg: switching monitoring on and off with the check box and the "view" buttons.
#include <chrono>
#include <thread>

#include "viewer/res/resource_ids.h"
#include "zepsam_dlg.h"

namespace zep3d::viewer {
namespace {

constexpr const char* kBoardNumberTexts[] = {"01", "02", "03", "04"};

}  // namespace

bool CZEPsamDlg::IsMonitoringRunning() const { return session_.IsRunning(); }

int CZEPsamDlg::StartMonitoring() {
    if (IsMonitoringRunning()) {
        return 0;
    }
    mainView_.Reset();  // the main view builds a new picture at its next draw
    SessionSettings settings;
    settings.monitorTimeout = settings_.monTimeout;
    settings.cutX = static_cast<uint32_t>(settings_.monCutX);
    settings.cutY = static_cast<uint32_t>(settings_.monCutY);
    settings.cutWidth = static_cast<uint32_t>(settings_.monCutW);
    settings.cutHeight = static_cast<uint32_t>(settings_.monCutH);
    switch (session_.Start(settings)) {
        case MonitoringSession::StartResult::kNoBoard:
            // Nothing to monitor: no timers that nothing would ever stop.
            return 0;
        case MonitoringSession::StartResult::kOpenFailed:
            ShowMessageById(res::kIdsCannotOpen);
            return 0;  // the boards opened so far stay open until the next stop
        case MonitoringSession::StartResult::kStarted:
            break;
    }
    rates_ = {};
    for (inspect::FigureCounter& counter : figures_) {
        counter.Restart(std::chrono::steady_clock::now());
    }
    displayPicture_.Clear();
    SetTimer(kRenderTimer, env_.timings.renderPeriodMs);
    SetTimer(kRateTimer, env_.timings.ratePeriodMs);
    return 1;
}

int CZEPsamDlg::StopMonitoring() {
    KillTimer(kRenderTimer);
    KillTimer(kRateTimer);
    const int result = session_.Stop();
    // A board that holds a transfer no bus reset frees is left out; the others work on.
    for (int slot : session_.TakeGivenUpSlots()) {
        EnableDlgItem(res::kViewButton[slot - 1], false);
        EnableDlgItem(res::kBoardRadioFirst + slot - 1, false);
        env_.messages->Show(FormatMessage(
            "Board %d does not answer; it is left out until the viewer starts again.", slot));
    }
    return result;
}

void CZEPsamDlg::OnMonitoring() {
    ReadBoardSelection();
    if (mainViewOn_ && IsMonitoringRunning()) {
        (void)StopMonitoring();
        std::this_thread::sleep_for(env_.timings.restartPause);
    } else {
        CheckDlgButton(res::kMonitoringCheck, true);
        EnableMonitoringLockedButtons(false);
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            if (IsPresent(slot)) {
                SetDlgItemText(res::kBoardNumberBox[slot - 1], kBoardNumberTexts[slot - 1]);
            }
        }
        (void)StopMonitoring();  // clears what an earlier run or a failed start left behind
        if (!mainViewOn_) {
            ShowPanes();
        }
        if (StartMonitoring() == 1) {
            return;
        }
    }
    CheckDlgButton(res::kMonitoringCheck, false);
    EnableMonitoringLockedButtons(true);
}

void CZEPsamDlg::SelectView(int radioId) {
    if (radioId < res::kBoardRadioFirst || radioId > res::kBoardRadioLast) {
        return;
    }
    OnMonitoring();
    selectedBoard_ = radioId - res::kBoardRadioFirst;
    CheckRadioButton(res::kBoardRadioFirst, res::kBoardRadioLast, radioId);
    OnMonitoring();
}

void CZEPsamDlg::OnTimer(int id) {
    if (id == kRenderTimer) {
        if (RenderTick() == 0) {
            (void)StopMonitoring();
        }
    } else if (id == kRateTimer) {
        UpdateRateCaption();
    }
}

}  // namespace zep3d::viewer
