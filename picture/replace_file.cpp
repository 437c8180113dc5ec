// SPDX-License-Identifier: LGPL-2.1-or-later
// The replace-by-rename file write shared by the picture writers.
#include "replace_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <new>

namespace zep3d::picture {
namespace {

#ifdef _WIN32
// WriteFile takes a 32-bit count: large writes go in pieces.
constexpr std::size_t kChunkBytes = 256 * 1024;

// Closes the handle and removes the temporary file unless the write was committed; wide paths,
// so that any character of a name works.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
            path_ = target;
            path_ +=
                ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
            file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        created_ = file_ != INVALID_HANDLE_VALUE;
    }
    ~TemporaryFile() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (created_ && !committed_) DeleteFileW(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    bool Write(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, kChunkBytes));
            DWORD written = 0;
            if (!WriteFile(file_, bytes, chunk, &written, nullptr) || written == 0) return false;
            bytes += written;
            count -= written;
        }
        return true;
    }

    // Flushes the new file and moves it over target.
    bool CommitTo(const std::filesystem::path& target) {
        const bool flushed = FlushFileBuffers(file_) != 0;
        const bool closed = CloseHandle(file_) != 0;
        file_ = INVALID_HANDLE_VALUE;
        if (!flushed || !closed ||
            !MoveFileExW(path_.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return false;
        }
        committed_ = true;
        return true;
    }

private:
    std::filesystem::path path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool created_ = false;
    bool committed_ = false;
};
#else
// Closes the descriptor and removes the temporary file unless the write was committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = target;
            path_ += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        created_ = fd_ >= 0;
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (created_ && !committed_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    bool Write(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            const ssize_t written = ::write(fd_, bytes, count);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }

    // Gives the new file the mode of the file it replaces, flushes it and renames it over target.
    bool CommitTo(const std::filesystem::path& target) {
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd_, existing.st_mode & 07777);
        const bool flushed = ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!flushed || !closed || ::rename(path_.c_str(), target.c_str()) != 0) return false;
        committed_ = true;
        return true;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
};
#endif

// A symbolic link is followed, so the file it names is replaced and the link stays.
std::filesystem::path ResolveTarget(const std::string& utf8Path) {
    // The name is UTF-8 (on Windows, too, where a plain string would be read as the ANSI code
    // page).
    const std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const auto resolved = std::filesystem::weakly_canonical(path, error);
        if (!error) return resolved;
    }
    return path;
}

}  // namespace

bool WriteByReplacing(const std::string& utf8Path,
                 const std::function<bool(const ByteWriter&)>& produce) {
    if (utf8Path.empty()) return false;
    try {
        const std::filesystem::path target = ResolveTarget(utf8Path);
        TemporaryFile file(target);
        if (!file.IsOpen()) return false;
        const ByteWriter writer = [&file](const std::uint8_t* bytes, std::size_t count) {
            return file.Write(bytes, count);
        };
        if (!produce(writer)) return false;
        return file.CommitTo(target);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

}  // namespace zep3d::picture
