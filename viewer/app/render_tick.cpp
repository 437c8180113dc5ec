// CZEPsamDlg: the render tick (frames from the rings into the panes) and the rate caption.
#include <cstdio>

#include "resource_ids.h"
#include "zepsam_dlg.h"

namespace zepsam {
namespace {

constexpr int kRateWord = 8;
constexpr int kGapWord = 9;

}  // namespace

int CZEPsamDlg::RenderTick() {
    if (shared_.error.load()) {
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
        CFrameData* frame = shared_.rings[slot - 1].TakeForRead();
        if (frame == nullptr) {
            if (!shared_.run.load()) {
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
    if (!FitDisplayPicture(frame)) {
        frame.MarkFree();  // nothing to draw into: drop the frame, keep the stream going
        return;
    }
    const auto w = static_cast<int>(width);
    const auto h = static_cast<int>(height);
    ConvertFrameToBgr(
        effects_,
        BgrPicture::Tight(displayPicture_.Buffer(), static_cast<size_t>(displayPicture_.Capacity()),
                          w, h),
        PackedFrame::Tight(frame.Buffer(), static_cast<size_t>(frame.Capacity()), w, h),
        shared_.pictureType[slot - 1].load());
    char size[48];
    std::snprintf(size, sizeof size, "%d x %d", w, h);
    SetDlgItemText(res::kFrameSizeBox[slot - 1], size);

    RateCounters& rates = rates_[slot - 1];
    rates.rateWord = static_cast<int32_t>(frame.HeaderWord(kRateWord));
    rates.gapSum =
        static_cast<int32_t>(static_cast<uint32_t>(rates.gapSum) + frame.HeaderWord(kGapWord));
    // Release: the conversion has finished reading the frame before the worker refills it.
    frame.MarkFree();

    if (mainViewOn_ && selectedBoard_ == slot - 1) {
        (void)mainView_.DrawPicture(displayPicture_);  // a pane that cannot draw stays as it is
    }
    (void)previews_[slot - 1].DrawPicture(displayPicture_);
    ++rates.framesShown;
}

bool CZEPsamDlg::FitDisplayPicture(const CFrameData& frame) {
    if (frame.Width() == displayPicture_.Width() && frame.Height() == displayPicture_.Height() &&
        displayPicture_.Buffer() != nullptr) {
        return true;
    }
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

void CZEPsamDlg::UpdateRateCaption() {
    const std::string rateText = FormatRateText(rates_[0]);
    rates_ = {};
    SetWindowText(MainCaption(env_.productVersion, rateText));
}

}  // namespace zepsam
