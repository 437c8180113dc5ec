// SPDX-License-Identifier: LGPL-2.1-or-later
// The viewer's dialog templates and string table.
#pragma once

#include "viewer/platform/dialog_template.h"
#include "viewer/platform/string_table.h"

namespace zep3d::viewer::res {

const ui::DialogTemplate& MainDialogTemplate();
const ui::DialogTemplate& AboutDialogTemplate();
const ui::DialogTemplate& ColorBarDialogTemplate();
const ui::DialogTemplate& CommandSettingDialogTemplate();
const ui::DialogTemplate& TransferSettingDialogTemplate();
const ui::DialogTemplate& FiguresDialogTemplate();
const ui::DialogTemplate& HistogramDialogTemplate();
const ui::DialogTemplate& ZoomDialogTemplate();
const ui::StringTable& ViewerStrings();

// The program's product version, shown in the caption and the about box.
inline constexpr char kProductVersion[] = "3.0.2.0";

}  // namespace zep3d::viewer::res
