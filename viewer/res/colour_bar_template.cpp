// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog template 130: the colour bar.
#include "resource_ids.h"
#include "viewer_resources.h"

namespace zep3d::viewer::res {
namespace {

using ui::ControlTemplate;
using ui::kNoControlId;
using K = ui::ControlKind;

// The position on top, red, green and blue on the left, luma and the colour differences on the
// right, the base switch at the bottom.
constexpr ControlTemplate kControls[] = {
    {kNoControlId, K::kLabel, "Pos", 4, 6, 14, 8},
    {kColorBarPosEdit, K::kReadOnlyEdit, "", 20, 4, 55, 12},
    {kNoControlId, K::kLabel, "R", 4, 22, 7, 8},
    {kColorBarRedEdit, K::kReadOnlyEdit, "", 12, 20, 25, 12},
    {kNoControlId, K::kLabel, "G", 4, 37, 7, 8},
    {kColorBarGreenEdit, K::kReadOnlyEdit, "", 12, 35, 25, 12},
    {kNoControlId, K::kLabel, "B", 4, 52, 7, 8},
    {kColorBarBlueEdit, K::kReadOnlyEdit, "", 12, 50, 25, 12},
    {kNoControlId, K::kLabel, "Y", 42, 22, 7, 8},
    {kColorBarLumaEdit, K::kReadOnlyEdit, "", 50, 20, 25, 12},
    {kNoControlId, K::kLabel, "U", 42, 37, 7, 8},
    {kColorBarBlueDiffEdit, K::kReadOnlyEdit, "", 50, 35, 25, 12},
    {kNoControlId, K::kLabel, "V", 42, 52, 7, 8},
    {kColorBarRedDiffEdit, K::kReadOnlyEdit, "", 50, 50, 25, 12},
    {kColorBarHexCheck, K::kCheckBox, "Hex", 4, 68, 40, 10},
};

constexpr ui::DialogTemplate kTemplate{
    kColorBarDialog, "ColorBar", 79, 85, "Arial", 9, kControls,
};

}  // namespace

const ui::DialogTemplate& ColorBarDialogTemplate() { return kTemplate; }

}  // namespace zep3d::viewer::res
