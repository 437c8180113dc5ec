// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog template 158: the setting file of each board slot.
#include "resource_ids.h"
#include "viewer_resources.h"

namespace zep3d::viewer::res {
namespace {

using ui::ControlTemplate;
using ui::kNoControlId;
using K = ui::ControlKind;

// Lays out one row per board slot, with a path box and a browse button, above the two closing
// buttons. Rows are 19 units apart: index 2, labelled "3:", sits at 17 + 2 * 19 = 55.
constexpr ControlTemplate kControls[] = {
    {kNoControlId, K::kLabel, "1:", 11, 20, 8, 8},
    {kTransferPathEdit[0], K::kEdit, "", 21, 17, 174, 14},
    {kTransferBrowseButton[0], K::kPushButton, "...", 201, 17, 22, 14},
    {kNoControlId, K::kLabel, "2:", 11, 39, 8, 8},
    {kTransferPathEdit[1], K::kEdit, "", 21, 36, 174, 14},
    {kTransferBrowseButton[1], K::kPushButton, "...", 201, 36, 22, 14},
    {kNoControlId, K::kLabel, "3:", 11, 58, 8, 8},
    {kTransferPathEdit[2], K::kEdit, "", 21, 55, 174, 14},
    {kTransferBrowseButton[2], K::kPushButton, "...", 201, 55, 22, 14},
    {kNoControlId, K::kLabel, "4:", 11, 77, 8, 8},
    {kTransferPathEdit[3], K::kEdit, "", 21, 74, 174, 14},
    {kTransferBrowseButton[3], K::kPushButton, "...", 201, 74, 22, 14},
    {kIdOk, K::kDefaultPushButton, "OK", 89, 93, 50, 14},
    {kIdCancel, K::kPushButton, "キャンセル", 172, 93, 50, 14},
};

// The Cancel caption is Japanese, so the font must supply those characters; "MS Shell Dlg" is a
// logical name that Windows maps to an actual font.
constexpr ui::DialogTemplate kTemplate{
    kTransferSettingDialog, "Transfer Files Setting Dialog", 230, 114, "MS Shell Dlg", 8, kControls,
};

}  // namespace

// Path ids skip 1018, so slots go through kTransferPathEdit.
const ui::DialogTemplate& TransferSettingDialogTemplate() { return kTemplate; }

}  // namespace zep3d::viewer::res
