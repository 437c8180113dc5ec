// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog template 102: the main dialog.
#include "resource_ids.h"
#include "viewer_resources.h"

namespace zep3d::viewer::res {
namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::kNoControlId;
using K = ControlKind;

// Group boxes come before their contents so that the contents lie above them.
constexpr ControlTemplate kControls[] = {
    // Previews with board number, frame size and "view" button, and the main view.
    {1065, K::kPicturePane, "", 7, 3, 92, 58},
    {1066, K::kPicturePane, "", 101, 3, 92, 58},
    {1067, K::kPicturePane, "", 196, 3, 92, 58},
    {1068, K::kPicturePane, "", 290, 3, 92, 58},
    {1075, K::kReadOnlyEdit, "", 7, 64, 17, 12},
    {1074, K::kReadOnlyEdit, "", 25, 64, 55, 12},
    {1037, K::kPushButton, "view", 82, 64, 17, 12},
    {1083, K::kReadOnlyEdit, "", 101, 64, 17, 12},
    {1076, K::kReadOnlyEdit, "", 119, 64, 55, 12},
    {1038, K::kPushButton, "view", 176, 64, 17, 12},
    {1085, K::kReadOnlyEdit, "", 196, 64, 17, 12},
    {1084, K::kReadOnlyEdit, "", 214, 64, 55, 12},
    {1039, K::kPushButton, "view", 271, 64, 17, 12},
    {1094, K::kReadOnlyEdit, "", 290, 64, 17, 12},
    {1093, K::kReadOnlyEdit, "", 308, 64, 55, 12},
    {1040, K::kPushButton, "view", 365, 64, 17, 12},
    {1061, K::kPicturePane, "", 6, 81, 376, 222},
    // Board select.
    {kNoControlId, K::kGroupBox, "Board select", 389, 3, 141, 28, true},
    {1159, K::kRadioButton, "1", 398, 15, 20, 10},
    {1160, K::kRadioButton, "2", 432, 15, 20, 10},
    {1161, K::kRadioButton, "3", 466, 15, 20, 10},
    {1162, K::kRadioButton, "4", 500, 15, 20, 10},
    // Command.
    {kNoControlId, K::kGroupBox, "Command", 389, 32, 141, 81, true},
    {1004, K::kPushLikeCheckBox, "Monitoring", 393, 42, 60, 14},
    {1005, K::kPushLikeCheckBox, "Reserve", 393, 59, 60, 14},
    {1034, K::kPushLikeCheckBox, "Button8", 393, 76, 60, 14},
    {1035, K::kPushLikeCheckBox, "Button9", 393, 93, 60, 14},
    {1008, K::kPushLikeCheckBox, "Colorbar", 459, 41, 60, 14},
    {1007, K::kPushButton, "BitmapSave...", 459, 59, 60, 14},
    {1013, K::kPushButton, "CameraPowerOff", 459, 76, 60, 14},
    {1012, K::kPushButton, "Setting...", 459, 93, 60, 14},
    // Setting-file transfer and register access.
    {kNoControlId, K::kGroupBox, "Contorl", 389, 116, 141, 100},
    {kNoControlId, K::kLabel, "Multiple Setting files transfer", 395, 129, 89, 8},
    {1031, K::kPushButton, "transfer set...", 394, 141, 60, 14},
    {1032, K::kPushButton, "Sends", 458, 141, 60, 14},
    {kNoControlId, K::kLabel, "Register Read/Write", 394, 160, 65, 8},
    {kNoControlId, K::kLabel, "SlaveID", 396, 176, 24, 8},
    {1026, K::kEdit, "", 421, 171, 30, 14},
    {kNoControlId, K::kLabel, "SubAdr", 396, 197, 24, 8},
    {1028, K::kEdit, "", 421, 192, 30, 14},
    {kNoControlId, K::kLabel, "Value", 462, 176, 24, 8},
    {1029, K::kEdit, "", 487, 171, 30, 14},
    {1027, K::kPushButton, "Read", 459, 192, 27, 14},
    {1030, K::kPushButton, "Write", 491, 192, 26, 14},
    // Information.
    {kNoControlId, K::kGroupBox, "Information", 389, 221, 141, 109},
    {kNoControlId, K::kLabel, "StatusBA", 394, 232, 31, 8},
    {1086, K::kReadOnlyEdit, "", 394, 242, 31, 12},
    {kNoControlId, K::kLabel, "StatusOP", 429, 232, 31, 8},
    {1087, K::kReadOnlyEdit, "", 427, 242, 31, 12},
    {kNoControlId, K::kLabel, "H/W Ver.", 460, 232, 31, 8},
    {1088, K::kReadOnlyEdit, "", 460, 242, 31, 12},
    {kNoControlId, K::kLabel, "F/W Ver.", 493, 232, 31, 8},
    {1089, K::kReadOnlyEdit, "", 493, 242, 31, 12},
    {kNoControlId, K::kLabel, "OrgSizeW", 394, 256, 33, 8},
    {1090, K::kReadOnlyEdit, "", 394, 266, 31, 12},
    {kNoControlId, K::kLabel, "OrgSizeH", 429, 256, 31, 8},
    {1091, K::kReadOnlyEdit, "", 427, 266, 31, 12},
    {kNoControlId, K::kLabel, "MonSizeW", 460, 256, 33, 8},
    {1053, K::kReadOnlyEdit, "", 460, 266, 31, 12},
    {kNoControlId, K::kLabel, "MonSizeH", 494, 256, 33, 8},
    {1054, K::kReadOnlyEdit, "", 493, 266, 31, 12},
    {kNoControlId, K::kLabel, "CutX", 394, 279, 31, 8},
    {1077, K::kReadOnlyEdit, "", 394, 289, 31, 12},
    {kNoControlId, K::kLabel, "CutY", 429, 279, 31, 8},
    {1078, K::kReadOnlyEdit, "", 427, 289, 31, 12},
    {kNoControlId, K::kLabel, "CutSizeW", 460, 279, 33, 8},
    {1079, K::kReadOnlyEdit, "", 460, 289, 31, 12},
    {kNoControlId, K::kLabel, "CutSizeH", 493, 279, 33, 8},
    {1080, K::kReadOnlyEdit, "", 493, 289, 31, 12},
    {kNoControlId, K::kLabel, "PLL", 394, 303, 31, 8},
    {1081, K::kReadOnlyEdit, "", 394, 313, 31, 12},
    {kNoControlId, K::kLabel, "BoardVer", 427, 303, 33, 8},
    {1082, K::kReadOnlyEdit, "", 427, 313, 31, 12},
    {1092, K::kPushButton, "Reflesh", 478, 313, 47, 13},
};

// The right-hand group boxes set the width: they end at 389 + 141 = 530, leaving 9 of the 539
// units. The lowest of them ends at 221 + 109 = 330, leaving 6 of the 336. The previews and the
// main view both end at 382, just short of that column at 389, so widening the view means moving
// every group box and its contents, since all positions are relative to the dialog and not to the
// box around them.
constexpr ui::DialogTemplate kTemplate{
    kMainDialog, "ZEPsam4_Zuvo Ver.", 539, 336, "Arial", 9, kControls,
};

}  // namespace

// The table above spells its ids as plain numbers, so the compiler does not tie them to
// resource_ids.h: changing kMainView there without changing 1061 here would leave the pane under
// its old id. The per-slot ids follow no step (the board number boxes are 1075, 1083, 1085 and
// 1094), so they need the arrays. The board buttons are consecutive, so 1161 - kBoardRadioFirst
// gives slot index 2, the button captioned "3". Some numbers recur in other dialogs, such as 1083
// for the colour bar's red box, so ids mean something only together with their dialog.
const ui::DialogTemplate& MainDialogTemplate() { return kTemplate; }

}  // namespace zep3d::viewer::res
