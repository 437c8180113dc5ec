// SPDX-License-Identifier: LGPL-2.1-or-later
// Crash-safe whole-file replacement on POSIX systems: write beside, fsync, rename, fsync the
// folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

#include "files/replace_file.h"

namespace zep3d::files {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a path names, through symbolic links; the path itself when it names no file yet.
std::string ResolveTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

bool MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::string parent = ParentOf(folder);
    if (parent != folder && !MakeFolders(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// A new file beside the target, removed again unless it was renamed over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = folder + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) error_ = LastError();
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_ && !error_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::error_code Error() const { return error_; }

    bool Write(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            const ssize_t written = ::write(fd_, bytes, count);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                writeError_ = written < 0 ? LastError() : std::make_error_code(std::errc::io_error);
                return false;
            }
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }
    std::error_code WriteError() const { return writeError_; }

    // Gives the new file the mode of the file it replaces, flushes it and renames it over target.
    std::error_code CommitTo(const std::string& target) {
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0 &&
            ::fchmod(fd_, existing.st_mode & 07777) != 0) {
            return LastError();
        }
        if (::fsync(fd_) != 0) return LastError();
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return LastError();  // a deferred write error shows here
        if (::rename(path_.c_str(), target.c_str()) != 0) return LastError();
        committed_ = true;
        return {};
    }

private:
    std::string path_;
    int fd_ = -1;
    std::error_code error_;
    std::error_code writeError_;
    bool committed_ = false;
};

// Best effort: some file systems cannot sync a folder; the rename itself already happened.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

ReplaceResult Failed(std::error_code error) { return {ReplaceStatus::kFailed, error}; }

}  // namespace

ReplaceResult ReplaceFileThrough(const std::string& utf8Path, const ContentProducer& produce,
                          ReplaceOptions options) {
    if (utf8Path.empty()) return Failed(std::make_error_code(std::errc::invalid_argument));
    const std::string target = ResolveTarget(utf8Path);
    const std::string folder = ParentOf(target);
    if (options.makeFolders && !MakeFolders(folder)) return Failed(LastError());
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
    SyncFolder(folder);
    return {ReplaceStatus::kReplaced, {}};
}

}  // namespace zep3d::files
