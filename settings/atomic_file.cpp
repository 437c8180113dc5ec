// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounded whole-file reads and crash-safe whole-file replacement.
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace zep3d::settings {
namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close succeeded (it can report a deferred write error).
    bool Close() {
        const int fd = fd_;
        // Clearing fd_ before the close keeps the destructor from closing the same number again,
        // when it may already belong to another file opened in this process.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// One write may accept fewer bytes than asked, so each pass drops only what was taken: if 4 of 10
// bytes go out, the next pass offers the other 6. Empty content succeeds without a write.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Works on the text alone: "a/b.ini" gives "a", "b.ini" gives "." and "/b.ini" gives "/". Both "."
// and "/" are their own parents, which ends the recursion in MakeFolders.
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
    // With a null buffer realpath allocates the result by malloc, so it has to be released with
    // free and not delete.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

// Climbs to the nearest existing ancestor and creates folders on the way back: for "/a/b/c" with
// only "/a" present it makes "/a/b", then "/a/b/c". An existing path that is not a folder gives
// false.
bool MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::string parent = ParentOf(folder);
    if (parent != folder && !MakeFolders(parent)) return false;
    // EEXIST counts as success because another process or thread may create the folder between the
    // stat above and this call.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Creates a new temporary file beside target; returns its descriptor and fills tempPath.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    // Shared by all calls in the process, so two threads never draw the same number in a row; the
    // process id in the name keeps processes apart. For "/d/a.ini", process 42 and number 0 the
    // name is "/d/.a.ini.tmp-42-0".
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        // O_EXCL makes the open fail on a name that is already taken, so an existing file is never
        // truncated or reused.
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name clash is worth another number; an error such as a missing permission would
        // hit the next name too and is returned at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The rename changes an entry of the folder, which the fsync of the file itself does not cover, so
// the folder needs a sync of its own.
void SyncFolder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Best effort: some file systems cannot sync a folder; the rename itself already happened.
    if (dir.Valid()) (void)::fsync(dir.get());
}

}  // namespace

FileReadResult ReadFileBounded(const std::string& path, std::size_t maxBytes) {
    FileReadResult result;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the
    // regular-file test below then turns it down.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.Valid()) {
        result.status = errno == ENOENT ? FileReadStatus::kMissing : FileReadStatus::kFailed;
        return result;
    }
    struct stat info {};
    // The result starts as kFailed, so this return and the one after a read error need not set a
    // status.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return result;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return result;
        if (got == 0) break;
        // The bound is tested on the bytes really read, so a file that grows meanwhile is caught
        // too. With maxBytes 10000 a first chunk of 8192 fits and a second of 1808 still does,
        // while 1809 gives kTooLarge.
        if (result.bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            result.bytes.clear();
            result.status = FileReadStatus::kTooLarge;
            return result;
        }
        result.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    result.status = FileReadStatus::kOk;
    return result;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content) {
    // Resolved first, so that the folder, the temporary file and the rename all refer to the real
    // file and not to the link.
    const std::string target = ResolveTarget(path);
    const std::string folder = ParentOf(target);
    if (!MakeFolders(folder)) return false;
    std::string tempPath;
    FileDescriptor temp(CreateTemporaryBeside(target, tempPath));
    if (!temp.Valid()) return false;
    struct stat old {};
    bool ok = WriteAll(temp.get(), content);
    // The old mode is copied before the rename, so the new file never shows under the path with
    // other permissions. The mask drops the file type bits, which fchmod does not take.
    if (ok && ::stat(target.c_str(), &old) == 0)
        ok = ::fchmod(temp.get(), old.st_mode & 07777) == 0;
    // The content must reach the disk before the rename; otherwise a power loss could leave the
    // path naming a file whose data was never stored.
    ok = ok && ::fsync(temp.get()) == 0;
    // Close stands on the left so that it runs even after an earlier failure, and its own error
    // still prevents the rename.
    ok = temp.Close() && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace zep3d::settings
