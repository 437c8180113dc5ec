// SPDX-License-Identifier: LGPL-2.1-or-later
// The settings path's inputs in the Windows build: the program file's folder (with '/' as the
// separator, which the rule and the wide API both take), %USERPROFILE% for the fallback.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "settings_path.h"

namespace zep3d::settings {
namespace {

// Collects the program path, current folder, home folder and two file tests that SettingsPathFor
// works from. Strings cross the border in both directions: what Windows returns passes through
// Utf8, which also makes the slashes forward ones, and the callbacks turn paths back with Wide
// before each call. CanWrite finds its answer by really opening the file, or by creating one
// through CanCreateIn for a folder. xdgConfigHome stays empty, so the fallback is .config under
// the home folder.
std::string Utf8(const std::wstring& wide) {
    const std::u8string text = std::filesystem::path(wide).generic_u8string();
    return std::string(text.begin(), text.end());
}

std::wstring Wide(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A cut path returns the full buffer size, so only a smaller length is complete. The
        // buffer grows from 260 to at most 266240 characters in six attempts.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 4);
    }
    return {};
}

std::string EnvironmentValue(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) return {};
    std::wstring value(length, L'\0');
    // The first call counts the terminator and the second does not, so this resize drops it: a
    // value of 10 characters gives 11, then 10.
    value.resize(GetEnvironmentVariableW(name, value.data(), length));
    return Utf8(value);
}

// Whether a file can be made in the folder: tried, as access rights alone do not tell.
bool CanCreateIn(const std::string& folder) {
    const std::wstring probe =
        Wide(folder) + L"\\.zepsdk-probe-" + std::to_wstring(GetCurrentProcessId());
    // CREATE_NEW refuses a name that is already there, the process id keeps two running programs
    // apart, and closing the handle deletes the probe.
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// SettingsPathFor uses one callback for folders and files, so the attributes choose the test. A
// path that does not exist is not writable.
bool CanWrite(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CanCreateIn(path);
    if (attributes & FILE_ATTRIBUTE_READONLY) return false;
    // OPEN_EXISTING neither creates nor empties the file, and the sharing flags let other programs
    // keep it open.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace

SettingsPathInputs ProcessSettingsPathInputs() {
    SettingsPathInputs inputs;
    const std::wstring module = ModulePath();
    inputs.executablePath = module.empty() ? std::string() : Utf8(module);
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // The error_code form reports failure without throwing, and "." then stands in.
    inputs.currentDirectory = error ? "." : Utf8(current.wstring());
    inputs.home = EnvironmentValue(L"USERPROFILE");
    inputs.canWriteIn = CanWrite;
    inputs.exists = [](const std::string& path) {
        return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    return inputs;
}

}  // namespace zep3d::settings
