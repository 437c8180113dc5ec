// SPDX-License-Identifier: LGPL-2.1-or-later
// The inspection windows of one board: the frame figures, the histogram and the zoom. Modeless
// dialogs like the colour bar, each owning itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display_pane.h"
#include "picture/picture_views.h"
#include "viewer/inspect/frame_figures.h"
#include "viewer/inspect/histogram.h"
#include "viewer/inspect/zoom_view.h"
#include "viewer/platform/cdialog.h"

namespace zep3d::viewer {

// Made as a child of the main dialog for board `slot`; once its window is destroyed (the close
// box, Esc, or the main dialog closing it) it tells its owner through `onFinalRelease` and lets
// itself go.
class CInspectDlg : public CDialog {
public:
    CInspectDlg(const ui::DialogTemplate& dialogTemplate, int slot,
                std::function<void()> onFinalRelease, CDialog* parent);
    int Slot() const { return slot_; }

protected:
    // The caption: the template's with the board's slot, "Histogram - Board 2".
    void ShowBoardInCaption();
    void SetSlotShown(int slot);
    void OnClose() override { DestroyWindow(); }
    void PostNcDestroy() override;

private:
    std::string caption_;
    int slot_;
    std::function<void()> onFinalRelease_;
};

// The live figures of one board, read from the main dialog's counters on a timer.
class CFiguresDlg final : public CInspectDlg {
public:
    static constexpr int kUpdateTimer = 1;
    static constexpr int kUpdatePeriodMs = 250;

    CFiguresDlg(int slot, std::function<inspect::FrameFigures()> figures,
                std::function<void()> onFinalRelease, CDialog* parent);
    void ShowFigures();

protected:
    bool OnInitDialog() override;
    // The timer stops with the window: no update reaches for figures after it.
    void OnDestroy() override { KillTimer(kUpdateTimer); }
    void OnTimer(int id) override;

private:
    std::function<inspect::FrameFigures()> figures_;
};

// The histogram of the pictures shown for one board, from the display picture the render tick
// has just converted (no conversion of its own), at most every `kUpdatePeriod`.
class CHistogramDlg final : public CInspectDlg {
public:
    static constexpr std::chrono::milliseconds kUpdatePeriod{200};

    CHistogramDlg(int slot, std::function<void()> onFinalRelease, CDialog* parent);
    // Whether a picture given now would be shown (the update period has passed).
    bool IsDue(std::chrono::steady_clock::time_point now) const;
    void ShowPicture(const picture::ConstBgrPicture& picture,
                     std::chrono::steady_clock::time_point now);
    const inspect::Histogram& LastHistogram() const { return histogram_; }
    CDisplay& Pane() { return pane_; }

protected:
    bool OnInitDialog() override;

private:
    inspect::HistogramChannel Channel() const;
    void Redraw();

    CDisplay pane_;
    std::vector<std::uint8_t> bars_;
    inspect::Histogram histogram_;
    std::chrono::steady_clock::time_point lastUpdate_{};
};

// The main view's board at 1:1, 2x or 4x with panning, and the pixel under the pointer as the
// colour bar shows it.
class CZoomDlg final : public CInspectDlg {
public:
    CZoomDlg(int slot, std::function<void()> onFinalRelease, CDialog* parent);
    // The board shown follows the main view.
    void SetSlot(int slot);
    void ShowPicture(const picture::ConstBgrPicture& picture);
    const inspect::ZoomView& View() const { return view_; }
    CDisplay& Pane() { return pane_; }

protected:
    bool OnInitDialog() override;
    void OnMouseMove(int x, int y) override;

private:
    void OnFactor();
    void OnPan(int right, int down);
    void Redraw();
    void ShowReadout();

    CDisplay pane_;
    inspect::ZoomView view_;
    std::vector<std::uint8_t> source_;  // a copy of the last picture: panning redraws from it
    picture::ConstBgrPicture sourceView_;
    std::vector<std::uint8_t> zoomed_;  // what the pane shows, pane-sized
    int pointerX_ = -1;                 // the pointer's pane pixel, -1 when not over the pane
    int pointerY_ = -1;
};

}  // namespace zep3d::viewer
