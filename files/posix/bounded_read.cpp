// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounded whole-file reads on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/bounded_read.h"

namespace zep3d::files {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

}  // namespace

ReadResult ReadBounded(const std::string& utf8Path, std::size_t maxBytes) {
    ReadResult result;
    // Non-blocking: a FIFO put in the file's place never holds the reader up.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.error = LastError();
        if (errno == ENOENT) result.status = ReadStatus::kMissing;
        return result;
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = LastError();
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = ReadStatus::kNotAFile;
        return result;
    }
    result.permissions = info.st_mode & 07777;
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        result.status = ReadStatus::kTooLarge;
        result.size = static_cast<uint64_t>(info.st_size);
        return result;
    }
    // The size found, so that the bytes are not moved (a password leaves no copies behind).
    result.bytes.reserve(static_cast<std::size_t>(info.st_size));
    struct Chunk {
        char bytes[8192];
        ~Chunk() { ::explicit_bzero(bytes, sizeof bytes); }  // what was read stays nowhere else
    } buffer;
    char* chunk = buffer.bytes;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof buffer.bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.error = LastError();
            result.bytes.clear();
            return result;
        }
        if (got == 0) break;
        if (result.bytes.size() + static_cast<std::size_t>(got) > maxBytes) {  // it grew
            result.bytes.clear();
            result.status = ReadStatus::kTooLarge;
            return result;
        }
        result.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    result.status = ReadStatus::kOk;
    return result;
}

}  // namespace zep3d::files
