// SPDX-License-Identifier: LGPL-2.1-or-later
// File dialogs of the window layer: open and save, with filters written as "Text|patterns||".
#pragma once

#include <optional>
#include <string>

class CDialog;

namespace zep3d::viewer::ui {

// The chosen file (UTF-8), or empty when the operator cancelled. `owner` may be null.
std::optional<std::string> GetOpenFilePath(CDialog* owner, const std::string& filter,
                                           const std::string& initialPath);
// As above for a file to write; `defaultExtension` (without the dot) is added to a name typed
// without one, and replacing an existing file is confirmed.
std::optional<std::string> GetSaveFilePath(CDialog* owner, const std::string& filter,
                                           const std::string& defaultExtension,
                                           const std::string& initialPath);

}  // namespace zep3d::viewer::ui
