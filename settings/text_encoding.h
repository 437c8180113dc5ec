// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversion between UTF-16LE (Windows "Unicode" text files) and UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zep3d::settings {

// Bytes of UTF-16LE text (without BOM) as UTF-8; broken pairs and an odd last byte become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

// UTF-8 text as UTF-16LE bytes (without BOM); invalid UTF-8 bytes become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);

}  // namespace zep3d::settings
