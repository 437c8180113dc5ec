// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog template 100: the about box.
#include "resource_ids.h"
#include "viewer_resources.h"

namespace zep3d::viewer::res {
namespace {

using ui::ControlTemplate;
using ui::kNoControlId;
using K = ui::ControlKind;

// Holds the about box as constant data that the accessor below hands out by reference. Only the OK
// button has an id of its own, so the icon and both text lines stay as written here.
constexpr ControlTemplate kControls[] = {
    {kNoControlId, K::kIcon, "", 11, 17, 20, 20},
    {kNoControlId, K::kLabel, "ZEPsam4_Zuvo Version 3.0.2.0", 40, 10, 119, 8},
    {kNoControlId, K::kLabel, "Copyright (C) 2024", 40, 25, 136, 8},
    {kIdOk, K::kDefaultPushButton, "OK", 178, 6, 50, 14},
};

// The button ends at 178 + 50 = 228, leaving 7 of the 235 units as right margin.
constexpr ui::DialogTemplate kTemplate{
    kAboutDialog, "About ZEPsam4_Zuvo", 235, 55, "Arial", 9, kControls,
};

}  // namespace

const ui::DialogTemplate& AboutDialogTemplate() { return kTemplate; }

}  // namespace zep3d::viewer::res
