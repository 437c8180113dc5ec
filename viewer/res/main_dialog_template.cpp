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
    {1065, K::PicturePane, "", 7, 3, 92, 58},
    {1066, K::PicturePane, "", 101, 3, 92, 58},
    {1067, K::PicturePane, "", 196, 3, 92, 58},
    {1068, K::PicturePane, "", 290, 3, 92, 58},
    {1075, K::ReadOnlyEdit, "", 7, 64, 17, 12},
    {1074, K::ReadOnlyEdit, "", 25, 64, 55, 12},
    {1037, K::PushButton, "view", 82, 64, 17, 12},
    {1083, K::ReadOnlyEdit, "", 101, 64, 17, 12},
    {1076, K::ReadOnlyEdit, "", 119, 64, 55, 12},
    {1038, K::PushButton, "view", 176, 64, 17, 12},
    {1085, K::ReadOnlyEdit, "", 196, 64, 17, 12},
    {1084, K::ReadOnlyEdit, "", 214, 64, 55, 12},
    {1039, K::PushButton, "view", 271, 64, 17, 12},
    {1094, K::ReadOnlyEdit, "", 290, 64, 17, 12},
    {1093, K::ReadOnlyEdit, "", 308, 64, 55, 12},
    {1040, K::PushButton, "view", 365, 64, 17, 12},
    {1061, K::PicturePane, "", 6, 81, 376, 222},
    // Board select.
    {kNoControlId, K::GroupBox, "Board select", 389, 3, 141, 28, true},
    {1159, K::RadioButton, "1", 398, 15, 20, 10},
    {1160, K::RadioButton, "2", 432, 15, 20, 10},
    {1161, K::RadioButton, "3", 466, 15, 20, 10},
    {1162, K::RadioButton, "4", 500, 15, 20, 10},
    // Command.
    {kNoControlId, K::GroupBox, "Command", 389, 32, 141, 81, true},
    {1004, K::PushLikeCheckBox, "Monitoring", 393, 42, 60, 14},
    {1005, K::PushLikeCheckBox, "Reserve", 393, 59, 60, 14},
    {1034, K::PushLikeCheckBox, "Button8", 393, 76, 60, 14},
    {1035, K::PushLikeCheckBox, "Button9", 393, 93, 60, 14},
    {1008, K::PushLikeCheckBox, "Colorbar", 459, 41, 60, 14},
    {1007, K::PushButton, "BitmapSave...", 459, 59, 60, 14},
    {1013, K::PushButton, "CameraPowerOff", 459, 76, 60, 14},
    {1012, K::PushButton, "Setting...", 459, 93, 60, 14},
    // Setting-file transfer and register access.
    {kNoControlId, K::GroupBox, "Contorl", 389, 116, 141, 100},
    {kNoControlId, K::Label, "Multiple Setting files transfer", 395, 129, 89, 8},
    {1031, K::PushButton, "transfer set...", 394, 141, 60, 14},
    {1032, K::PushButton, "Sends", 458, 141, 60, 14},
    {kNoControlId, K::Label, "Register Read/Write", 394, 160, 65, 8},
    {kNoControlId, K::Label, "SlaveID", 396, 176, 24, 8},
    {1026, K::Edit, "", 421, 171, 30, 14},
    {kNoControlId, K::Label, "SubAdr", 396, 197, 24, 8},
    {1028, K::Edit, "", 421, 192, 30, 14},
    {kNoControlId, K::Label, "Value", 462, 176, 24, 8},
    {1029, K::Edit, "", 487, 171, 30, 14},
    {1027, K::PushButton, "Read", 459, 192, 27, 14},
    {1030, K::PushButton, "Write", 491, 192, 26, 14},
    // Information.
    {kNoControlId, K::GroupBox, "Information", 389, 221, 141, 109},
    {kNoControlId, K::Label, "StatusBA", 394, 232, 31, 8},
    {1086, K::ReadOnlyEdit, "", 394, 242, 31, 12},
    {kNoControlId, K::Label, "StatusOP", 429, 232, 31, 8},
    {1087, K::ReadOnlyEdit, "", 427, 242, 31, 12},
    {kNoControlId, K::Label, "H/W Ver.", 460, 232, 31, 8},
    {1088, K::ReadOnlyEdit, "", 460, 242, 31, 12},
    {kNoControlId, K::Label, "F/W Ver.", 493, 232, 31, 8},
    {1089, K::ReadOnlyEdit, "", 493, 242, 31, 12},
    {kNoControlId, K::Label, "OrgSizeW", 394, 256, 33, 8},
    {1090, K::ReadOnlyEdit, "", 394, 266, 31, 12},
    {kNoControlId, K::Label, "OrgSizeH", 429, 256, 31, 8},
    {1091, K::ReadOnlyEdit, "", 427, 266, 31, 12},
    {kNoControlId, K::Label, "MonSizeW", 460, 256, 33, 8},
    {1053, K::ReadOnlyEdit, "", 460, 266, 31, 12},
    {kNoControlId, K::Label, "MonSizeH", 494, 256, 33, 8},
    {1054, K::ReadOnlyEdit, "", 493, 266, 31, 12},
    {kNoControlId, K::Label, "CutX", 394, 279, 31, 8},
    {1077, K::ReadOnlyEdit, "", 394, 289, 31, 12},
    {kNoControlId, K::Label, "CutY", 429, 279, 31, 8},
    {1078, K::ReadOnlyEdit, "", 427, 289, 31, 12},
    {kNoControlId, K::Label, "CutSizeW", 460, 279, 33, 8},
    {1079, K::ReadOnlyEdit, "", 460, 289, 31, 12},
    {kNoControlId, K::Label, "CutSizeH", 493, 279, 33, 8},
    {1080, K::ReadOnlyEdit, "", 493, 289, 31, 12},
    {kNoControlId, K::Label, "PLL", 394, 303, 31, 8},
    {1081, K::ReadOnlyEdit, "", 394, 313, 31, 12},
    {kNoControlId, K::Label, "BoardVer", 427, 303, 33, 8},
    {1082, K::ReadOnlyEdit, "", 427, 313, 31, 12},
    {1092, K::PushButton, "Reflesh", 478, 313, 47, 13},
};

constexpr ui::DialogTemplate kTemplate{
    kMainDialog, "ZEPsam4_Zuvo Ver.", 539, 336, "Arial", 9, kControls,
};

}  // namespace

const ui::DialogTemplate& MainDialogTemplate() { return kTemplate; }

}  // namespace zep3d::viewer::res
