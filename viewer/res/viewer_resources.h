// The viewer's dialog templates and string table.
#pragma once

#include "platform/dialog_template.h"
#include "platform/string_table.h"

namespace zepsam::res {

const zep::ui::DialogTemplate& MainDialogTemplate();
const zep::ui::DialogTemplate& AboutDialogTemplate();
const zep::ui::DialogTemplate& ColorBarDialogTemplate();
const zep::ui::DialogTemplate& CommandSettingDialogTemplate();
const zep::ui::DialogTemplate& TransferSettingDialogTemplate();
const zep::ui::StringTable& ViewerStrings();

// The program's product version, shown in the caption and the about box.
inline constexpr char kProductVersion[] = "3.0.2.0";

}  // namespace zepsam::res
