// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamDlg: the viewer's main dialog with the live views and the monitoring switch.
#pragma once

#include <array>
#include <string>

#include "colour_bar_dlg.h"
#include "display_pane.h"
#include "inspect_dlg.h"
#include "picture/colour_conversion.h"
#include "rate_caption.h"
#include "settings/settings_keys.h"
#include "viewer/channel/frame_data.h"
#include "viewer/channel/monitoring_session.h"
#include "viewer/console/console_context.h"
#include "viewer/console/information_panel.h"
#include "viewer/platform/cdialog.h"
#include "viewer_environment.h"
#ifdef ZEP_RECORDING
#include "viewer/record/frame_recorder.h"
#endif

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

    // The inspection windows and the recording of a board (slot 1 to 4), from the system menu
    // (the main view's board) and the panes' context menu.
    void RunInspectCommand(int command, int slot);
    void OpenFigures(int slot);
    void OpenHistogram(int slot);
    void OpenZoom();
    inspect::FrameFigures Figures(int slot);
    CFiguresDlg* FiguresWindow(int slot) const { return figuresDlgs_[slot - 1]; }
    CHistogramDlg* HistogramWindow(int slot) const { return histogramDlgs_[slot - 1]; }
    CZoomDlg* ZoomWindow() const { return zoomDlg_; }
    // The board the main view shows (or shows at the next start).
    int MainViewSlot() const { return selectedBoard_ + 1; }
    static bool CanRecord();
    bool IsRecording(int slot) const;
    // Records the board's frames into `path` (raw 4:2:2 or H.264 by `command`, a record
    // command) from its next frame on; a recording of the board that runs ends first.
    void StartRecording(int slot, int command, const std::string& path);
    // The frames the board's recording queued and dropped (0 and 0 without one).
    std::pair<std::uint64_t, std::uint64_t> RecordingCounts(int slot) const;
    // Ends the board's recording; false (the message shown) when the file is not complete.
    bool StopRecording(int slot);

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
    std::vector<ui::MenuItem> ContextMenuAt(int x, int y) override;
    void OnMenuCommand(int commandId) override;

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
    void AppendInspectMenu();
    std::vector<ui::MenuItem> BoardMenu(int slot) const;
    // The inspection and recording of a frame the render tick has: the raw frame before it
    // goes back to the worker, the display picture after its conversion.
    void RecordFrame(int slot, const CFrameData& frame);
    void InspectPicture(int slot);
    void CloseInspectWindows();
    void StopAllRecordings();
    void AskAndStartRecording(int slot, int command);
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
    // The open inspection windows; each owns itself.
    std::array<inspect::FigureCounter, kSlotCount> figures_;
    std::array<CFiguresDlg*, kSlotCount> figuresDlgs_{};
    std::array<CHistogramDlg*, kSlotCount> histogramDlgs_{};
    CZoomDlg* zoomDlg_ = nullptr;
#ifdef ZEP_RECORDING
    // A recording is asked for with its file and format; its pipeline starts at the board's
    // next frame, which gives its size and byte order.
    struct Recording {
        record::RecordingSettings settings;
        std::unique_ptr<record::FrameRecorder> recorder;
    };
    std::array<std::unique_ptr<Recording>, kSlotCount> recordings_;
#endif
};

}  // namespace zep3d::viewer
