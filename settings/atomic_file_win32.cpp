// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounded whole-file reads and crash-safe whole-file replacement with the wide Windows API:
// paths are UTF-8 and may hold any character.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "atomic_file.h"

namespace zep3d::settings {
namespace {

// The char8_t string tells the path constructor that the bytes are UTF-8; on Windows a plain char
// string would be converted by the active code page.
std::wstring Wide(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// Closes a handle when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // The handle is cleared first, so the destructor's second call finds nothing to close. Closing
    // an already closed object reports success; an explicit call is the only way to learn of a
    // failed close, as the destructor drops the result.
    bool Close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

bool WriteAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        // WriteFile takes a 32-bit count, so the content goes out in pieces of at most 1048576
        // bytes; 2.5 times that much needs at least three passes.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 20));
        DWORD written = 0;
        // Zero bytes written counts as a failure, since the loop would otherwise never get shorter
        // content and never end.
        if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        content.remove_prefix(written);
    }
    return true;
}

// Windows accepts both separators, even mixed in one path: "C:\d/a.ini" splits at the slash.
std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

FileReadResult ReadFileBounded(const std::string& path, std::size_t maxBytes) {
    FileReadResult result;
    // The sharing flags let others read, write, rename or delete the file while it is open here.
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        // Fetched at once because a later API call may overwrite the thread's last error. A
        // missing parent folder counts as a missing file, just like a missing name.
        const DWORD error = GetLastError();
        result.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                            ? FileReadStatus::kMissing
                            : FileReadStatus::kFailed;
        return result;
    }
    LARGE_INTEGER size{};
    // Pipes, consoles and other non-disk handles end here with the initial kFailed status.
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size)) {
        return result;
    }
    // Turns down a file that is already too large before reading any of it; one of exactly
    // maxBytes passes.
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        result.status = FileReadStatus::kTooLarge;
        return result;
    }
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return result;
        if (got == 0) break;
        if (result.bytes.size() + got > maxBytes) {  // grew while being read
            result.bytes.clear();
            result.status = FileReadStatus::kTooLarge;
            return result;
        }
        result.bytes.append(chunk, got);
    }
    result.status = FileReadStatus::kOk;
    return result;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content) {
    const std::size_t separator = LastSeparator(path);
    // Without a separator the file lies in the current folder, and with one at index 0 in the
    // root, so neither case has a folder to create.
    if (separator != std::string::npos && separator > 0) {
        std::error_code error;
        // The error is not tested here: if the folder is still missing, creating the temporary
        // file below fails and the call returns false.
        std::filesystem::create_directories(Wide(path.substr(0, separator)), error);
    }
    static std::atomic<unsigned> counter{0};
    // The folder keeps its separator, so the parts simply join: "C:\d\a.ini" in process 7 with
    // number 3 becomes "C:\d\.a.ini.tmp-7-3". Staying in the target's folder lets the final move
    // be a rename.
    const std::string folder = separator == std::string::npos ? "" : path.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    std::wstring tempPath;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = Wide(folder + "." + name + ".tmp-" + std::to_string(GetCurrentProcessId()) +
                        "-" + std::to_string(counter.fetch_add(1, std::memory_order_relaxed)));
        // CREATE_NEW refuses a name that exists, and the share mode 0 keeps others from opening
        // the half-written file.
        created = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name leads to another attempt; after 100 clashes the handle is still
        // invalid and the call fails below.
        if (created != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    FileHandle temp(created);
    if (!temp.Valid()) return false;
    bool ok = WriteAll(temp.get(), content);
    ok = ok && FlushFileBuffers(temp.get()) != 0;
    // The file must be closed before the move, because it was opened without sharing and an open
    // handle would block its renaming. Close comes first in the expression so that it also runs
    // after a failed write.
    ok = temp.Close() && ok;
    // The write-through flag makes the call return only once the move has reached the disk.
    ok = ok && MoveFileExW(tempPath.c_str(), Wide(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    // After a successful move the temporary name no longer exists, so there is something to delete
    // only on failure.
    if (!ok) {
        DeleteFileW(tempPath.c_str());
    }
    return ok;
}

}  // namespace zep3d::settings
