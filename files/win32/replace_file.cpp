// SPDX-License-Identifier: LGPL-2.1-or-later
// Crash-safe whole-file replacement with the wide Windows API: write beside, flush, move over the
// target with the move written through. Paths are UTF-8 and may hold any character.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <new>

#include "files/replace_file.h"

namespace zep3d::files {
namespace {

// WriteFile takes a 32-bit count: large writes go in pieces.
constexpr std::size_t kChunkBytes = 1 << 20;

std::error_code LastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// A symbolic link is followed, so the file it names is replaced and the link stays.
std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const auto resolved = std::filesystem::weakly_canonical(path, error);
        if (!error) return resolved;
    }
    return path;
}

// A new file beside the target, removed again unless it was moved over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
            path_ = target.parent_path() /
                    (L"." + target.filename().wstring() + L".tmp-" +
                     std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed)));
            file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (file_ == INVALID_HANDLE_VALUE) error_ = LastError();
    }
    ~TemporaryFile() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (!committed_ && !error_) DeleteFileW(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::error_code Error() const { return error_; }

    bool Write(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min(count, kChunkBytes));
            DWORD written = 0;
            if (!WriteFile(file_, bytes, chunk, &written, nullptr) || written == 0) {
                writeError_ = LastError();
                return false;
            }
            bytes += written;
            count -= written;
        }
        return true;
    }
    std::error_code WriteError() const { return writeError_; }

    // Flushes the new file and moves it over target.
    std::error_code CommitTo(const std::filesystem::path& target) {
        if (!FlushFileBuffers(file_)) return LastError();
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file)) return LastError();
        if (!MoveFileExW(path_.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return LastError();
        }
        committed_ = true;
        return {};
    }

private:
    std::filesystem::path path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::error_code error_;
    std::error_code writeError_;
    bool committed_ = false;
};

ReplaceResult Failed(std::error_code error) { return {ReplaceStatus::kFailed, error}; }

}  // namespace

ReplaceResult ReplaceFileThrough(const std::string& utf8Path, const ContentProducer& produce,
                          ReplaceOptions options) {
    if (utf8Path.empty()) return Failed(std::make_error_code(std::errc::invalid_argument));
    const std::filesystem::path target =
        ResolveTarget(std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end())));
    if (options.makeFolders && target.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return Failed(error);
    }
    TemporaryFile file(target);
    if (file.Error()) return Failed(file.Error());
    const ByteWriter writer = [&file](const std::uint8_t* bytes, std::size_t count) {
        return file.Write(bytes, count);
    };
    bool produced = false;
    try {
        produced = produce(writer);
    } catch (const std::bad_alloc&) {
        return Failed(std::make_error_code(std::errc::not_enough_memory));
    }
    if (!produced) {
        if (file.WriteError()) return Failed(file.WriteError());
        return {ReplaceStatus::kNotProduced, {}};
    }
    if (const std::error_code error = file.CommitTo(target)) return Failed(error);
    return {ReplaceStatus::kReplaced, {}};
}

}  // namespace zep3d::files
