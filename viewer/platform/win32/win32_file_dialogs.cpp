// SPDX-License-Identifier: LGPL-2.1-or-later
// File dialogs of the Win32 backend: GetOpenFileNameW and GetSaveFileNameW.
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <vector>

#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/win32/wide_text.h"
#include "viewer/platform/win32/win32_dialog.h"

namespace zep3d::viewer::ui {
namespace {

// Room for long paths (\\?\ prefixed ones reach 32767 characters).
constexpr std::size_t kPathRoom = 32768;

// "Text|patterns|...|" -> "Text\0patterns\0...\0\0", as the dialogs read their filters.
std::wstring FilterToWindows(const std::string& filter) {
    // The separators are replaced one for one after conversion, so "Images|*.bmp|" becomes Images,
    // NUL, *.bmp, NUL.
    std::wstring wide = Utf8ToWide(filter);
    for (wchar_t& c : wide) {
        if (c == L'|') {
            c = L'\0';
        }
    }
    // The dialog reads pairs until it meets an empty string. These two NULs end the list whether
    // or not the filter ends in '|', and an empty filter gives an empty list.
    wide.push_back(L'\0');
    wide.push_back(L'\0');
    return wide;
}

// Shared by the open and save functions, which differ only in flags, extension and the call made.
// The wide strings are locals because the dialog structure holds bare pointers to them until the
// call returns.
std::optional<std::string> RunFileDialog(CDialog* owner, const std::string& filter,
                                         const std::string& initialPath, const wchar_t* extension,
                                         DWORD flags, bool save) {
    const std::wstring filters = FilterToWindows(filter);
    const std::wstring defaultExtension = extension == nullptr ? L"" : extension;
    // The buffer works both ways: it offers the initial path and receives the chosen one. An
    // initial path of up to 32767 characters leaves room for its NUL; a longer one is left out and
    // the name field starts empty.
    std::vector<wchar_t> path(kPathRoom, L'\0');
    const std::wstring initial = Utf8ToWide(initialPath);
    if (initial.size() < kPathRoom) {
        std::copy(initial.begin(), initial.end(), path.begin());
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner =
        owner == nullptr ? nullptr : static_cast<Win32DialogWindow&>(owner->Window()).Handle();
    dialog.lpstrFilter = filters.c_str();
    // Filters count from 1, so this preselects the first pair.
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    // With a null pointer the dialog appends nothing to a name typed without an extension.
    dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    // The program's current folder stays where it was.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen) {
        return std::nullopt;  // cancelled, or the dialog failed: nothing is chosen either way
    }
    return WideToUtf8(path.data());
}

}  // namespace

std::optional<std::string> GetOpenFilePath(CDialog* owner, const std::string& filter,
                                           const std::string& initialPath) {
    // The dialog itself refuses a name that does not exist, and stays open.
    return RunFileDialog(owner, filter, initialPath, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                         false);
}

std::optional<std::string> GetSaveFilePath(CDialog* owner, const std::string& filter,
                                           const std::string& defaultExtension,
                                           const std::string& initialPath) {
    const std::wstring extension = Utf8ToWide(defaultExtension);
    return RunFileDialog(owner, filter, initialPath, extension.c_str(),
                         OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, true);
}

}  // namespace zep3d::viewer::ui
