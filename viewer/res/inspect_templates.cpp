// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog templates 170 to 172: the frame figures, the histogram and the zoom of one board.
#include "resource_ids.h"
#include "viewer_resources.h"

namespace zep3d::viewer::res {
namespace {

using ui::ControlTemplate;
using ui::kNoControlId;
using K = ui::ControlKind;

// Lays out three inspection dialogs as constant tables: a column of read-outs, a histogram with
// its channel switch, and a zoom view with factor, panning and pixel values. Each control table is
// bound to an id, title, size and font further down, and callers reach the results only through
// the accessors at the end. Boxes are tied to their captions by position alone, so a caption and
// its index in kFiguresBox, kZoomRgbEdit or kZoomYuvEdit have to move together.
constexpr ControlTemplate kFiguresControls[] = {
    {kNoControlId, K::kLabel, "Shown / s", 4, 6, 60, 8},
    {kFiguresBox[0], K::kReadOnlyEdit, "", 66, 4, 50, 12},
    {kNoControlId, K::kLabel, "Board rate", 4, 21, 60, 8},
    {kFiguresBox[1], K::kReadOnlyEdit, "", 66, 19, 50, 12},
    {kNoControlId, K::kLabel, "Shown", 4, 36, 60, 8},
    {kFiguresBox[2], K::kReadOnlyEdit, "", 66, 34, 50, 12},
    {kNoControlId, K::kLabel, "Board dropped", 4, 51, 60, 8},
    {kFiguresBox[3], K::kReadOnlyEdit, "", 66, 49, 50, 12},
    {kNoControlId, K::kLabel, "Host dropped", 4, 66, 60, 8},
    {kFiguresBox[4], K::kReadOnlyEdit, "", 66, 64, 50, 12},
    {kNoControlId, K::kLabel, "Recorder dropped", 4, 81, 60, 8},
    {kFiguresBox[5], K::kReadOnlyEdit, "", 66, 79, 50, 12},
};

// The bars on top, the channel switch and the clipped shares below.
constexpr ControlTemplate kHistogramControls[] = {
    {kHistogramPane, K::kPicturePane, "", 4, 4, 180, 90},
    {kHistogramLumaRadio, K::kRadioButton, "Luma", 4, 98, 36, 10, true},
    {kHistogramLumaRadio + 1, K::kRadioButton, "R", 44, 98, 24, 10},
    {kHistogramLumaRadio + 2, K::kRadioButton, "G", 72, 98, 24, 10},
    {kHistogramBlueRadio, K::kRadioButton, "B", 100, 98, 24, 10},
    {kNoControlId, K::kLabel, "Clipped", 4, 114, 30, 8, true},
    {kHistogramClippingBox, K::kReadOnlyEdit, "", 36, 112, 148, 12},
};

// The view on the left; factor, panning and the read-out of the pixel under the pointer (as the
// colour bar shows it) on the right.
constexpr ControlTemplate kZoomControls[] = {
    {kZoomPane, K::kPicturePane, "", 4, 4, 240, 180},
    {kZoomFactorRadioFirst, K::kRadioButton, "1:1", 250, 4, 30, 10, true},
    {kZoomFactorRadioFirst + 1, K::kRadioButton, "2x", 250, 16, 30, 10},
    {kZoomFactorRadioLast, K::kRadioButton, "4x", 250, 28, 30, 10},
    {kZoomUpButton, K::kPushButton, "^", 268, 44, 16, 14, true},
    {kZoomLeftButton, K::kPushButton, "<", 250, 60, 16, 14},
    {kZoomRightButton, K::kPushButton, ">", 286, 60, 16, 14},
    {kZoomDownButton, K::kPushButton, "v", 268, 76, 16, 14},
    {kNoControlId, K::kLabel, "Pos", 250, 98, 14, 8},
    {kZoomPosEdit, K::kReadOnlyEdit, "", 266, 96, 55, 12},
    {kNoControlId, K::kLabel, "R", 250, 114, 7, 8},
    {kZoomRgbEdit[0], K::kReadOnlyEdit, "", 258, 112, 25, 12},
    {kNoControlId, K::kLabel, "G", 250, 129, 7, 8},
    {kZoomRgbEdit[1], K::kReadOnlyEdit, "", 258, 127, 25, 12},
    {kNoControlId, K::kLabel, "B", 250, 144, 7, 8},
    {kZoomRgbEdit[2], K::kReadOnlyEdit, "", 258, 142, 25, 12},
    {kNoControlId, K::kLabel, "Y", 288, 114, 7, 8},
    {kZoomYuvEdit[0], K::kReadOnlyEdit, "", 296, 112, 25, 12},
    {kNoControlId, K::kLabel, "U", 288, 129, 7, 8},
    {kZoomYuvEdit[1], K::kReadOnlyEdit, "", 296, 127, 25, 12},
    {kNoControlId, K::kLabel, "V", 288, 144, 7, 8},
    {kZoomYuvEdit[2], K::kReadOnlyEdit, "", 296, 142, 25, 12},
    {kZoomHexCheck, K::kCheckBox, "Hex", 250, 160, 40, 10},
};

// The rows are 15 units apart, so the sixth box starts at 4 + 5 * 15 = 79 and ends at 91, within
// the height of 96. A seventh would end at 106 and needs a taller dialog.
constexpr ui::DialogTemplate kFigures{
    kFiguresDialog, "Frame figures", 122, 96, "Arial", 9, kFiguresControls,
};
// The channel buttons rely on consecutive ids: luma is 1211, R and G are formed as + 1 and + 2,
// and blue is 1214. Renumbering one means renumbering all four.
constexpr ui::DialogTemplate kHistogram{
    kHistogramDialog, "Histogram", 188, 128, "Arial", 9, kHistogramControls,
};
// The up button starts a new control group, which closes the group of the three factor buttons.
// The panning buttons are listed up, left, right, down while their ids run left, right, up, down,
// so their place in the table says nothing about their id.
constexpr ui::DialogTemplate kZoom{
    kZoomDialog, "Zoom", 326, 188, "Arial", 9, kZoomControls,
};

}  // namespace

const ui::DialogTemplate& FiguresDialogTemplate() { return kFigures; }
const ui::DialogTemplate& HistogramDialogTemplate() { return kHistogram; }
const ui::DialogTemplate& ZoomDialogTemplate() { return kZoom; }

}  // namespace zep3d::viewer::res
