// SPDX-License-Identifier: LGPL-2.1-or-later
// The replacement's system calls with the wide Windows API: a new file beside the target,
// flushed, then moved over the target with the move written through. Paths are UTF-8 and may
// hold any character.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <utility>

#include "files/replacement_file.h"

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

class Win32Replacement final : public ReplacementFile {
public:
    explicit Win32Replacement(std::filesystem::path target) : target_(std::move(target)) {}
    ~Win32Replacement() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (created_ && !committed_) DeleteFileW(path_.c_str());
    }

    // Creates the new file: `.NAME.tmp-PID-N` beside the target.
    std::error_code Create() {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = target_.parent_path() /
                    (L"." + target_.filename().wstring() + L".tmp-" +
                     std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed)));
            file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ != INVALID_HANDLE_VALUE) {
                created_ = true;
                return {};
            }
            if (GetLastError() != ERROR_FILE_EXISTS) break;
        }
        return LastError();
    }

    bool Write(const std::uint8_t* bytes, std::size_t count) override {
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
    std::error_code WriteError() const override { return writeError_; }

    std::error_code Commit() override {
        if (!FlushFileBuffers(file_)) return LastError();
        if (!CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE))) return LastError();
        if (!MoveFileExW(path_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return LastError();
        }
        committed_ = true;
        return {};
    }

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::error_code writeError_;
    bool created_ = false;
    bool committed_ = false;
};

}  // namespace

std::error_code OpenReplacement(const std::string& utf8Path, ReplaceOptions options,
                                std::unique_ptr<ReplacementFile>& file) {
    std::filesystem::path target =
        ResolveTarget(std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end())));
    if (options.makeFolders && target.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return error;
    }
    auto made = std::make_unique<Win32Replacement>(std::move(target));
    if (const std::error_code error = made->Create()) return error;
    file = std::move(made);
    return {};
}

}  // namespace zep3d::files
