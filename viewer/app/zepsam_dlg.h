// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamDlg: the viewer's main dialog with the live views and the monitoring switch.
#pragma once

#include <array>
#include <string>

#include "colour_bar_dlg.h"
#include "display_pane.h"
#include "picture/colour_conversion.h"
#include "rate_caption.h"
#include "settings/settings_keys.h"
#include "viewer/channel/frame_data.h"
#include "viewer/channel/monitoring_session.h"
#include "viewer/console/console_context.h"
#include "viewer/console/information_panel.h"
#include "viewer/platform/cdialog.h"
#include "viewer_environment.h"

namespace zep3d::viewer {

class CZEPsamDlg final : public CDialog {
public:
    static constexpr int kRenderTimer = 100;
    static constexpr int kRateTimer = 101;

    explicit CZEPsamDlg(ViewerEnvironment environment, CDialog* parent = nullptr);
    ~CZEPsamDlg() override;

    // Monitoring: switched by the "Monitoring" check box and the "view" buttons.
    int StartMonitoring();
    int StopMonitoring();
    void OnMonitoring();
    void SelectView(int radioId);
    int RenderTick();
    void UpdateRateCaption();
    bool IsMonitoringRunning() const;

    // The imaging commands: the colour bar, the bitmap save and the command settings.
    void OnColorbar();
    void UpdateColorBar(int x, int y);
    void OnBitmapSave();
    void OnSetting();

    // The console commands: register access, setting files, the information panel, camera
    // power and the two display effects.
    void OnRegisterRead();
    void OnRegisterWrite();
    void OnTransferSetting();
    void OnSends();
    void OnRefresh();
    void OnCameraPower();
    void OnBinariseView();
    void OnLevelView();

    // What the dialog shows and holds, for the about box and for tests.
    CDisplay& MainView() { return mainView_; }
    CDisplay& Preview(int slot) { return previews_[slot - 1]; }
    const CFrameData& DisplayPicture() const { return displayPicture_; }
    const settings::ViewerSettings& Settings() const { return settings_; }
    int SelectedBoard() const { return selectedBoard_; }
    CZEPcbDlg* ColorBar() const { return colorBar_; }
    const RateCounters& Rates(int slot) const { return rates_[slot - 1]; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnTimer(int id) override;
    void OnOK() override {}  // the Enter key never closes the main dialog
    void OnSysCommand(int commandId) override;
    void OnMouseMove(int x, int y) override { UpdateColorBar(x, y); }

private:
    void BindHandlers();
    void InitSystemMenu();
    void InitBoardSelection();
    void ShowPanes();
    // Sets the selected board from the board radio buttons; false when none is checked (no
    // board was present at start-up), when the selection stays as it was.
    bool ReadBoardSelection();
    void EnableMonitoringLockedButtons(bool enable);
    void ShowMessageById(int id);
    ChannelController& Controller(int slot) const;
    bool IsPresent(int slot) const;

    ChannelController& SelectedController() const;
    void ShowInformation(const InformationTexts& texts);

    void RenderSlot(int slot, CFrameData& frame);
    bool FitDisplayPicture(const CFrameData& frame);

    ViewerEnvironment env_;
    ConsoleContext console_;
    ui::IconResource icon_;
    MonitoringSession session_;
    std::array<RateCounters, kSlotCount> rates_{};
    CDisplay mainView_;
    std::array<CDisplay, kSlotCount> previews_;
    settings::ViewerSettings settings_;
    bool mainViewOn_ = false;
    CFrameData displayPicture_;
    picture::DisplayEffects effects_;
    int selectedBoard_ = 0;
    CZEPcbDlg* colorBar_ = nullptr;  // the open colour bar; it owns itself
};

}  // namespace zep3d::viewer
