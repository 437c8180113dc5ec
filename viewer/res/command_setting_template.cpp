// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog template 135: the command settings of the four boards.
#include "resource_ids.h"
#include "viewer_resources.h"

namespace zep3d::viewer::res {
namespace {

using ui::ControlTemplate;
using ui::kNoControlId;
using K = ui::ControlKind;

// One group box per board, each starting its own control group, so that each board's four
// picture-type buttons exclude only each other.
constexpr ControlTemplate kControls[] = {
    {kNoControlId, K::kGroupBox, "Board-1 Setting", 5, 5, 69, 88, true},
    {kPictureTypeRadio[0][0], K::kRadioButton, "UYVY", 12, 17, 56, 10},
    {kPictureTypeRadio[0][1], K::kRadioButton, "UYVY-16", 12, 30, 56, 10},
    {kPictureTypeRadio[0][2], K::kRadioButton, "YUY2", 12, 43, 56, 10},
    {kPictureTypeRadio[0][3], K::kRadioButton, "YUY2-16", 12, 56, 56, 10},
    {kVsNegCheck[0], K::kCheckBox, "VS Neg", 12, 74, 56, 10},
    {kNoControlId, K::kGroupBox, "Board-2 Setting", 78, 5, 69, 88, true},
    {kPictureTypeRadio[1][0], K::kRadioButton, "UYVY", 85, 17, 56, 10},
    {kPictureTypeRadio[1][1], K::kRadioButton, "UYVY-16", 85, 30, 56, 10},
    {kPictureTypeRadio[1][2], K::kRadioButton, "YUY2", 85, 43, 56, 10},
    {kPictureTypeRadio[1][3], K::kRadioButton, "YUY2-16", 85, 56, 56, 10},
    {kVsNegCheck[1], K::kCheckBox, "VS Neg", 85, 74, 56, 10},
    {kNoControlId, K::kGroupBox, "Board-3 Setting", 151, 5, 69, 88, true},
    {kPictureTypeRadio[2][0], K::kRadioButton, "UYVY", 158, 17, 56, 10},
    {kPictureTypeRadio[2][1], K::kRadioButton, "UYVY-16", 158, 30, 56, 10},
    {kPictureTypeRadio[2][2], K::kRadioButton, "YUY2", 158, 43, 56, 10},
    {kPictureTypeRadio[2][3], K::kRadioButton, "YUY2-16", 158, 56, 56, 10},
    {kVsNegCheck[2], K::kCheckBox, "VS Neg", 158, 74, 56, 10},
    {kNoControlId, K::kGroupBox, "Board-4 Setting", 224, 5, 69, 88, true},
    {kPictureTypeRadio[3][0], K::kRadioButton, "UYVY", 231, 17, 56, 10},
    {kPictureTypeRadio[3][1], K::kRadioButton, "UYVY-16", 231, 30, 56, 10},
    {kPictureTypeRadio[3][2], K::kRadioButton, "YUY2", 231, 43, 56, 10},
    {kPictureTypeRadio[3][3], K::kRadioButton, "YUY2-16", 231, 56, 56, 10},
    {kVsNegCheck[3], K::kCheckBox, "VS Neg", 231, 74, 56, 10},
    {kNoControlId, K::kLabel, "Monitoring timeout", 8, 106, 64, 8, true},
    {kMonitoringTimeoutEdit, K::kEdit, "", 74, 104, 40, 12},
    {kNoControlId, K::kLabel, "sec", 118, 106, 14, 8},
    {kIdOk, K::kDefaultPushButton, "Set", 242, 103, 50, 14},
};

// The width follows from the four board boxes, which repeat every 73 units: the fourth starts at 5
// + 3 * 73 = 224 and ends at 224 + 69 = 293, leaving 6 of the 299. A fifth box would end at 366,
// so the width would have to grow with it. The height leaves 9 units below the "Set" button, which
// ends at 103 + 14 = 117.
constexpr ui::DialogTemplate kTemplate{
    kCommandSettingDialog, "Command Setting", 299, 126, "Arial", 9, kControls,
};

}  // namespace

// Controls are to be addressed through the id tables, not by adding to a first id: board 1's
// buttons are 1126, 1131, 1130 and 1135 in the order shown. The ids are unique only inside this
// dialog. 1035 is board 1's "VS Neg" here but the "Hex" box in the colour bar, so a lookup must
// start from the right dialog.
const ui::DialogTemplate& CommandSettingDialogTemplate() { return kTemplate; }

}  // namespace zep3d::viewer::res
