// SPDX-License-Identifier: LGPL-2.1-or-later
// The replacement's system calls on POSIX systems: a new file beside the target, fsync, rename,
// fsync of the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "files/replacement_file.h"

namespace zep3d::files {
namespace {

// Builds the new content in a temporary file in the target's folder, then renames it over the
// target, so the path never shows a half-written file. OpenReplacement settles the target and
// creates the file; the caller then calls Write as often as it needs and Commit once. Destroying
// the object without a successful Commit removes the temporary file. Errors are picked up from
// errno, so it must be read before another system call can change it.
std::error_code LastError() { return {errno, std::system_category()}; }

// Gives "." for "name", "/" for "/name" and "a/b" for "a/b/c", so the result is never empty and
// can be opened as a folder.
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

// Recurses up to the nearest ancestor that exists, then makes each level on the way back: with
// only "a" present, "a/b" is made before "a/b/c". On false, errno holds the reason, which
// OpenReplacement reports.
bool MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::string parent = ParentOf(folder);
    if (parent != folder && !MakeFolders(parent)) return false;
    // EEXIST counts as success because another process may make the folder after the stat above.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Best effort: some file systems cannot sync a folder; the rename itself already happened.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

class PosixReplacement final : public ReplacementFile {
public:
    explicit PosixReplacement(std::string target) : target_(std::move(target)) {}
    ~PosixReplacement() override {
        if (fd_ >= 0) ::close(fd_);
        // After kNeverOpened the name in path_ was not created here and may be someone else's
        // file, so it must not be unlinked.
        if (fd_ != kNeverOpened && !committed_) ::unlink(path_.c_str());
    }

    // Creates the new file: `.NAME.tmp-PID-N` beside the target, never through a link.
    std::error_code Create() {
        static std::atomic<unsigned> counter{0};
        const std::size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = folder + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
            // O_EXCL makes the open fail if the name is taken, even by a link. Only that failure
            // is retried, with the next counter value.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd_ >= 0) return {};
            if (errno != EEXIST) break;
        }
        const std::error_code error = LastError();
        fd_ = kNeverOpened;
        return error;
    }

    bool Write(const std::uint8_t* bytes, std::size_t count) override {
        while (count > 0) {
            const ssize_t written = ::write(fd_, bytes, count);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                // A write that returns 0 sets no errno, so a general I/O error stands in for it.
                writeError_ = written < 0 ? LastError() : std::make_error_code(std::errc::io_error);
                return false;
            }
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }
    std::error_code WriteError() const override { return writeError_; }

    std::error_code Commit() override {
        struct stat existing {};
        // The umask has cut the mode given at creation, so the old file's bits are set explicitly.
        // With no old file, stat fails and the new file keeps its mode.
        if (::stat(target_.c_str(), &existing) == 0 &&
            ::fchmod(fd_, existing.st_mode & 07777) != 0) {
            return LastError();
        }
        // The data must reach the disk before the rename; otherwise a power loss could leave the
        // target's name on an incomplete file.
        if (::fsync(fd_) != 0) return LastError();
        // Clearing fd_ first keeps the destructor from closing the descriptor twice. It becomes
        // -1, not kNeverOpened, so a failed close or rename still unlinks the temporary file.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) return LastError();  // a deferred write error shows here
        if (::rename(path_.c_str(), target_.c_str()) != 0) return LastError();
        committed_ = true;
        SyncFolder(ParentOf(target_));
        return {};
    }

private:
    static constexpr int kNeverOpened = -2;
    std::string target_;
    std::string path_;
    int fd_ = -1;
    std::error_code writeError_;
    bool committed_ = false;
};

}  // namespace

std::error_code OpenReplacement(const std::string& utf8Path, ReplaceOptions options,
                                std::unique_ptr<ReplacementFile>& file) {
    std::string target = ResolveTarget(utf8Path);
    if (options.makeFolders && !MakeFolders(ParentOf(target))) return LastError();
    auto made = std::make_unique<PosixReplacement>(std::move(target));
    if (const std::error_code error = made->Create()) return error;
    file = std::move(made);
    return {};
}

}  // namespace zep3d::files
