// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog templates as the Windows dialog manager reads them: DLGTEMPLATEEX in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/platform/dialog_template.h"

namespace zep3d::viewer::ui {

// The extended template of `dialogTemplate`: the dialog hidden (shown by the layer), with
// caption, system menu and minimise box, the template's font; each control with the window
// class and styles of its kind. DWORD-aligned, as CreateDialogIndirectParamW wants it.
std::vector<std::uint32_t> BuildDialogTemplateEx(const DialogTemplate& dialogTemplate);

}  // namespace zep3d::viewer::ui
