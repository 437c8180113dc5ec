// SPDX-License-Identifier: LGPL-2.1-or-later
// The inspection windows: the frame figures, the histogram and the zoom.
#include "inspect_dlg.h"

#include <cstring>

#include "picture/colour_conversion.h"
#include "picture/colour_readout.h"
#include "viewer/res/resource_ids.h"
#include "viewer/res/viewer_resources.h"

namespace zep3d::viewer {
namespace {

// Turns live board data into three inspection windows. The figures window pulls its numbers
// through a callback on a timer, while the histogram and zoom windows are handed pictures, render
// them into a pane-sized buffer and draw that buffer. The zoom window works from its own copy of
// the last picture, so factor, pan and pointer changes need no new one. The base class keeps the
// slot and caption, and on destruction notifies the owner before the object is deleted.
constexpr unsigned char kZoomBackground = 96;

// A pane-sized picture in `pixels` (grown when the pane is larger than before).
picture::BgrPicture PaneBuffer(std::vector<std::uint8_t>& pixels, ui::Size size) {
    // Widening before multiplying keeps the product out of int arithmetic. Callers must reject
    // zero or negative sizes first, because a negative int would become a huge size_t here.
    const std::size_t bytes =
        3 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    // Only the byte count is compared: going from 200 x 100 to 100 x 200 keeps the same 60000
    // bytes, and the view returned below simply gets the new shape. That view points into the
    // vector, so it holds only until the next resize.
    if (pixels.size() != bytes) {
        pixels.assign(bytes, 0);
    }
    return picture::BgrPicture::Tight(pixels.data(), pixels.size(), size.width, size.height);
}

}  // namespace

CInspectDlg::CInspectDlg(const ui::DialogTemplate& dialogTemplate, int slot,
                         std::function<void()> onFinalRelease, CDialog* parent)
    : CDialog(dialogTemplate, parent),
      caption_(dialogTemplate.caption),
      slot_(slot),
      onFinalRelease_(std::move(onFinalRelease)) {}

void CInspectDlg::ShowBoardInCaption() {
    // Built from the stored template caption each time, so a changed slot replaces the old suffix
    // instead of adding a second one.
    SetWindowText(caption_ + " - Board " + std::to_string(slot_));
}

void CInspectDlg::SetSlotShown(int slot) {
    slot_ = slot;
    ShowBoardInCaption();
}

void CInspectDlg::PostNcDestroy() {
    // The owner is told while this object still exists; an empty callback is allowed and skipped.
    if (onFinalRelease_) {
        onFinalRelease_();
    }
    DeleteLater();  // once this call chain has returned
}

CFiguresDlg::CFiguresDlg(int slot, std::function<inspect::FrameFigures()> figures,
                         std::function<void()> onFinalRelease, CDialog* parent)
    : CInspectDlg(res::FiguresDialogTemplate(), slot, std::move(onFinalRelease), parent),
      figures_(std::move(figures)) {}

bool CFiguresDlg::OnInitDialog() {
    ShowBoardInCaption();
    // Fills the boxes at once; otherwise they would stay unfilled until the first timer period of
    // 250 ms has passed.
    ShowFigures();
    SetTimer(kUpdateTimer, kUpdatePeriodMs);
    return true;
}

void CFiguresDlg::OnTimer(int id) {
    if (id == kUpdateTimer) {
        ShowFigures();
    }
}

void CFiguresDlg::ShowFigures() {
    const std::vector<std::string> texts = inspect::FormatFigures(figures_());
    // Stops at the shorter of the two lists, so a difference between the number of texts and boxes
    // cannot index past either.
    for (std::size_t i = 0; i < texts.size() && i < std::size(res::kFiguresBox); ++i) {
        SetDlgItemText(res::kFiguresBox[i], texts[i]);
    }
}

CHistogramDlg::CHistogramDlg(int slot, std::function<void()> onFinalRelease, CDialog* parent)
    : CInspectDlg(res::HistogramDialogTemplate(), slot, std::move(onFinalRelease), parent) {
    for (int id = res::kHistogramLumaRadio; id <= res::kHistogramBlueRadio; ++id) {
        // The dialog keeps the computed histogram but not the picture behind it, so a click cannot
        // compute the other channel itself and has to wait for new input.
        OnClicked(id, [this] {
            // The next picture shows the new channel at once.
            lastUpdate_ = {};
        });
    }
}

bool CHistogramDlg::OnInitDialog() {
    ShowBoardInCaption();
    (void)pane_.AttachToControl(res::kHistogramPane, *this);
    CheckRadioButton(res::kHistogramLumaRadio, res::kHistogramBlueRadio, res::kHistogramLumaRadio);
    // No picture has arrived yet, so this formats the default histogram_.
    SetDlgItemText(res::kHistogramClippingBox, inspect::FormatClipping(histogram_));
    return true;
}

// Maps the checked button to a channel by its offset from the luma button, so the order of the
// resource ids matters. With no button checked the result is luma.
inspect::HistogramChannel CHistogramDlg::Channel() const {
    switch (GetCheckedRadioButton(res::kHistogramLumaRadio, res::kHistogramBlueRadio)) {
        case res::kHistogramLumaRadio + 1:
            return inspect::HistogramChannel::kRed;
        case res::kHistogramLumaRadio + 2:
            return inspect::HistogramChannel::kGreen;
        case res::kHistogramBlueRadio:
            return inspect::HistogramChannel::kBlue;
        default:
            return inspect::HistogramChannel::kLuma;
    }
}

// With lastUpdate_ at 1000 ms, 1199 ms is too early and 1200 ms is due. ShowPicture does not test
// this itself, so the rate limit depends on the caller asking first.
bool CHistogramDlg::IsDue(std::chrono::steady_clock::time_point now) const {
    return now - lastUpdate_ >= kUpdatePeriod;
}

void CHistogramDlg::ShowPicture(const picture::ConstBgrPicture& picture,
                                std::chrono::steady_clock::time_point now) {
    lastUpdate_ = now;
    histogram_ = inspect::ComputeHistogram(picture, Channel());
    // Set here rather than in Redraw, so the clipping text is updated even when the pane has no
    // area to draw in.
    SetDlgItemText(res::kHistogramClippingBox, inspect::FormatClipping(histogram_));
    Redraw();
}

void CHistogramDlg::Redraw() {
    const ui::Size size = pane_.ClientSize();
    if (size.width <= 0 || size.height <= 0) {
        return;
    }
    const picture::BgrPicture bars = PaneBuffer(bars_, size);
    inspect::DrawHistogram(histogram_, Channel(), bars);
    (void)pane_.DrawPicture(picture::AsConst(bars));
}

CZoomDlg::CZoomDlg(int slot, std::function<void()> onFinalRelease, CDialog* parent)
    : CInspectDlg(res::ZoomDialogTemplate(), slot, std::move(onFinalRelease), parent) {
    for (int id = res::kZoomFactorRadioFirst; id <= res::kZoomFactorRadioLast; ++id) {
        // The factor buttons share one handler, which finds out for itself which of them is
        // checked.
        OnClicked(id, [this] { OnFactor(); });
    }
    // Pan steps are signed directions: negative is left or up, positive is right or down.
    OnClicked(res::kZoomLeftButton, [this] { OnPan(-1, 0); });
    OnClicked(res::kZoomRightButton, [this] { OnPan(1, 0); });
    OnClicked(res::kZoomUpButton, [this] { OnPan(0, -1); });
    OnClicked(res::kZoomDownButton, [this] { OnPan(0, 1); });
    OnClicked(res::kZoomHexCheck, [this] { ShowReadout(); });
}

bool CZoomDlg::OnInitDialog() {
    ShowBoardInCaption();
    (void)pane_.AttachToControl(res::kZoomPane, *this);
    const ui::Size size = pane_.ClientSize();
    // The view needs the pane's size to map pane pixels to picture pixels, and that size can be
    // read only after the pane has been attached.
    view_.SetPane(size.width, size.height);
    CheckRadioButton(res::kZoomFactorRadioFirst, res::kZoomFactorRadioLast,
                     res::kZoomFactorRadioFirst);
    ShowReadout();
    return true;
}

void CZoomDlg::SetSlot(int slot) {
    if (slot != Slot()) {
        SetSlotShown(slot);
    }
}

void CZoomDlg::ShowPicture(const picture::ConstBgrPicture& picture) {
    // An incomplete picture is ignored, and the last good copy stays on show.
    if (!picture.IsComplete()) {
        return;
    }
    const std::size_t bytes = 3 * static_cast<std::size_t>(picture.width) * picture.height;
    source_.resize(bytes);
    // Copies row by row to drop the source's row padding. For a picture 5 pixels wide with a
    // stride of 16, row 2 is read from byte 32 and written to byte 30.
    for (int row = 0; row < picture.height; ++row) {
        std::memcpy(source_.data() + 3 * static_cast<std::size_t>(picture.width) * row,
                    picture.pixels + picture.stride * static_cast<std::size_t>(row),
                    3 * static_cast<std::size_t>(picture.width));
    }
    // Must follow the resize, which may move the storage and leave the earlier view pointing at
    // freed memory.
    sourceView_ =
        picture::ConstBgrPicture::Tight(source_.data(), bytes, picture.width, picture.height);
    view_.SetPicture(picture.width, picture.height);
    Redraw();
    // The pixel under a resting pointer may have changed with the picture, so the readout is
    // refreshed without waiting for a mouse move.
    ShowReadout();
}

void CZoomDlg::OnFactor() {
    const int checked =
        GetCheckedRadioButton(res::kZoomFactorRadioFirst, res::kZoomFactorRadioLast);
    // Zero means no button is checked and would give a negative index. Otherwise the offset from
    // the first button selects the factor, so the third button takes kFactors[2]; ids and table
    // must keep the same order.
    if (checked != 0) {
        view_.SetFactor(inspect::ZoomView::kFactors[checked - res::kZoomFactorRadioFirst]);
        Redraw();
        ShowReadout();
    }
}

void CZoomDlg::OnPan(int right, int down) {
    view_.Pan(right, down);
    Redraw();
    // The pointer has not moved, but after a pan its pane pixel can lie over a different picture
    // pixel.
    ShowReadout();
}

void CZoomDlg::Redraw() {
    const ui::Size size = pane_.ClientSize();
    if (size.width <= 0 || size.height <= 0 || !sourceView_.IsComplete()) {
        return;
    }
    const picture::BgrPicture zoomed = PaneBuffer(zoomed_, size);
    view_.Render(sourceView_, zoomed, kZoomBackground);
    (void)pane_.DrawPicture(picture::AsConst(zoomed));
}

void CZoomDlg::OnMouseMove(int x, int y) {
    // The pane's rectangle is used because x and y are compared with it in the dialog's
    // coordinates, not the pane's own.
    const ui::Rect pane = GetDlgItemRect(res::kZoomPane);
    const std::optional<picture::ViewPosition> inside =
        picture::PositionInView(x, y, {pane.left, pane.top, pane.right, pane.bottom});
    // The view position counts from 1 inside the pane's border: pane pixel 0 is position 1.
    pointerX_ = inside ? inside->x - 1 : -1;
    pointerY_ = inside ? inside->y - 1 : -1;
    ShowReadout();
}

void CZoomDlg::ShowReadout() {
    // Testing pointerX_ alone is enough, since OnMouseMove sets both coordinates to -1 together.
    // PixelAt can also yield nothing, and either case ends in an empty position box.
    const std::optional<inspect::PicturePosition> position =
        pointerX_ < 0 ? std::nullopt : view_.PixelAt(pointerX_, pointerY_);
    const std::optional<picture::PixelColor> colour =
        position ? picture::GetPixelColor(sourceView_, position->x, position->y) : std::nullopt;
    if (!colour) {
        SetDlgItemText(res::kZoomPosEdit, "");
        return;  // the colour boxes keep the last pixel read, as the colour bar's do
    }
    SetDlgItemText(res::kZoomPosEdit, picture::FormatViewPosition({position->x, position->y}));
    // Read on each call, so the hex check box only has to call this method to reformat the current
    // pixel.
    const bool hex = IsDlgButtonChecked(res::kZoomHexCheck);
    const auto rgb = picture::FormatColourBytes(colour->rgb, hex);
    const auto yuv = picture::FormatColourBytes(colour->yuv, hex);
    for (int i = 0; i < 3; ++i) {
        SetDlgItemText(res::kZoomRgbEdit[i], rgb[i]);
        SetDlgItemText(res::kZoomYuvEdit[i], yuv[i]);
    }
}

}  // namespace zep3d::viewer
