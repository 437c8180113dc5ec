// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamDlg: the render tick (frames from the rings into the panes) and the rate caption.
#include <chrono>
#include <cstdio>

#include "viewer/res/resource_ids.h"
#include "zepsam_dlg.h"

namespace zep3d::viewer {
namespace {

// Moves frames from the session to the screen on one timer and reports the frame rate on another.
// A render tick takes at most one frame per present slot, converts it into the single display
// picture the slots share, and gives the frame back before drawing. Counters gathered per slot
// along the way feed the caption, which clears them for the next period.
constexpr int kRateWord = 8;
constexpr int kGapWord = 9;

}  // namespace

// Returns 0 to make OnTimer stop monitoring, and 1 otherwise. The error branch returns 1 because
// it has already stopped, which also kills the timers before the message is shown.
int CZEPsamDlg::RenderTick() {
    if (session_.ErrorRaised()) {
        (void)StopMonitoring();
        CheckDlgButton(res::kMonitoringCheck, false);
        EnableMonitoringLockedButtons(true);
        ShowMessageById(res::kIdsMonitoringError);
        return 1;  // the error flag stays set until the next start
    }
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!IsPresent(slot)) {
            continue;
        }
        CFrameData* frame = session_.TakeFrame(slot);
        // No frame is normal while the run flag is set, and the next slot gets its turn. With the
        // flag cleared, the tick ends without visiting the remaining slots.
        if (frame == nullptr) {
            if (!session_.RunFlag()) {
                return 0;
            }
            continue;
        }
        RenderSlot(slot, *frame);
    }
    return 1;
}

void CZEPsamDlg::RenderSlot(int slot, CFrameData& frame) {
    const uint32_t width = frame.Width();
    const uint32_t height = frame.Height();
    if (width == 0 || height == 0) {
        return;  // the controller never stores such a frame
    }
    // Comes before the fit check, so a frame that cannot be displayed is still passed on here.
    RecordFrame(slot, frame);
    if (!FitDisplayPicture(frame)) {
        session_.GiveBack(frame);  // nothing to draw into: drop the frame, keep the stream going
        figures_[slot - 1].CountHostDropped();
        return;
    }
    const auto w = static_cast<int>(width);
    const auto h = static_cast<int>(height);
    picture::ConvertFrameToBgr(
        effects_,
        picture::BgrPicture::Tight(displayPicture_.Buffer(),
                                   static_cast<size_t>(displayPicture_.Capacity()), w, h),
        picture::PackedFrame::Tight(frame.Buffer(), static_cast<size_t>(frame.Capacity()), w, h),
        session_.PictureType(slot));
    char size[48];
    std::snprintf(size, sizeof size, "%d x %d", w, h);
    SetDlgItemText(res::kFrameSizeBox[slot - 1], size);

    RateCounters& rates = rates_[slot - 1];
    rates.rateWord = static_cast<int32_t>(frame.HeaderWord(kRateWord));
    // Added as unsigned because signed overflow is undefined in C++; the sum wraps instead, as
    // FormatRateText expects.
    rates.gapSum =
        static_cast<int32_t>(static_cast<uint32_t>(rates.gapSum) + frame.HeaderWord(kGapWord));
    figures_[slot - 1].CountShown(frame.HeaderWord(kRateWord), frame.HeaderWord(kGapWord),
                                  std::chrono::steady_clock::now());
    // The pixels and header words must be read before this point; from here on only
    // displayPicture_ is used.
    session_.GiveBack(frame);  // the conversion has finished with it

    const picture::ConstBgrPicture picture = PictureView(displayPicture_);
    if (mainViewOn_ && selectedBoard_ == slot - 1) {
        (void)mainView_.DrawPicture(picture);  // a pane that cannot draw stays as it is
    }
    (void)previews_[slot - 1].DrawPicture(picture);
    ++rates.framesShown;
    InspectPicture(slot);
}

bool CZEPsamDlg::FitDisplayPicture(const CFrameData& frame) {
    if (frame.Width() == displayPicture_.Width() && frame.Height() == displayPicture_.Height() &&
        displayPicture_.Buffer() != nullptr) {
        return true;
    }
    // The 64-bit product exposes oversized frames: 40000 x 40000 x 3 is 4800000000, which 32 bits
    // would wrap to 505032704 and let through.
    const uint64_t bytes = uint64_t{frame.Width()} * frame.Height() * 3;
    if (bytes > static_cast<uint64_t>(INT32_MAX) ||
        displayPicture_.Allocate(static_cast<int32_t>(bytes)) != 1) {
        displayPicture_.Clear();
        return false;
    }
    displayPicture_.SetFrameLength(displayPicture_.Capacity());
    displayPicture_.SetHeader(frame.Header());
    return true;
}

// With 90 frames shown, 10 in gaps and a rate word of 3000, slot 1 reads "27.00 / 30.00". The
// counters of all slots are then cleared, so each caption covers one period.
void CZEPsamDlg::UpdateRateCaption() {
    const std::string rateText = FormatRateText(rates_[0]);
    rates_ = {};
    SetWindowText(MainCaption(env_.productVersion, rateText));
}

}  // namespace zep3d::viewer
