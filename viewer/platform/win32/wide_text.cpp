// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversions between UTF-8 and UTF-16 with the system's converters.
#include "viewer/platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace zep3d::viewer::ui {

std::wstring Utf8ToWide(std::string_view text) {
    // The converter reports an empty input as an error and takes its length as an int, so both
    // cases give an empty result here.
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures. With an explicit size no terminator is counted: the two bytes
    // C3 A9 give length 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string WideToUtf8(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // For CP_UTF8 the last two arguments, default character and its flag, have to be null or the
    // call fails.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace zep3d::viewer::ui
