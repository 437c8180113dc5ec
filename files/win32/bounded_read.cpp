// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounded whole-file reads with the wide Windows API: paths are UTF-8 and may hold any character.
#include <windows.h>

#include <filesystem>

#include "files/bounded_read.h"

namespace zep3d::files {
namespace {

// Opens a file by its UTF-8 path and reads it in 64 KiB pieces, giving up once the content passes
// the bound. The kind of handle and the size are checked before anything is read, and an early
// return leaves the bytes empty. Local objects close the handle and wipe the buffer on whichever
// path the function returns.
std::wstring Wide(const std::string& utf8) {
    // The u8string tells path that the input is UTF-8; a plain std::string would be decoded with
    // the system's code page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::error_code LastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

ReadResult ReadBounded(const std::string& utf8Path, std::size_t maxBytes) {
    ReadResult result;
    // Sharing everything lets other processes write, rename or delete the file meanwhile, so the
    // size found below can go out of date.
    const HANDLE file = CreateFileW(Wide(utf8Path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        result.error = {static_cast<int>(error), std::system_category()};
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            result.status = ReadStatus::kMissing;
        return result;
    }
    struct Close {
        HANDLE file;
        ~Close() { CloseHandle(file); }
    } closer{file};
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        result.status = ReadStatus::kNotAFile;
        return result;
    }
    if (!GetFileSizeEx(file, &size)) {
        result.error = LastError();
        return result;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        result.status = ReadStatus::kTooLarge;
        result.size = static_cast<uint64_t>(size.QuadPart);
        return result;
    }
    // Appends up to the size found need no reallocation, which would leave copies of the content
    // in freed memory.
    result.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    struct Chunk {
        char bytes[65536];
        ~Chunk() { SecureZeroMemory(bytes, sizeof bytes); }  // what was read stays nowhere else
    } buffer;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.bytes, sizeof buffer.bytes, &got, nullptr)) {
            result.error = LastError();
            result.bytes.clear();
            return result;
        }
        // A successful read of 0 bytes marks the end of the file.
        if (got == 0) break;
        // Checked before the append, so bytes never exceeds the bound: with maxBytes 100000, 65536
        // held and 40000 more make 105536, and all is dropped.
        if (result.bytes.size() + got > maxBytes) {  // it grew while being read
            result.bytes.clear();
            result.status = ReadStatus::kTooLarge;
            return result;
        }
        result.bytes.append(buffer.bytes, got);
    }
    result.status = ReadStatus::kOk;
    return result;
}

}  // namespace zep3d::files
