// SPDX-License-Identifier: LGPL-2.1-or-later
// UTF-8 texts of the program and the UTF-16 texts of the wide Windows API.
#pragma once

#include <string>
#include <string_view>

namespace zep3d::viewer::ui {

// Invalid sequences become U+FFFD; neither conversion fails.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace zep3d::viewer::ui
