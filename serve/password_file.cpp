// SPDX-License-Identifier: LGPL-2.1-or-later
// The password file.
#include "serve/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace zep3d::serve {
namespace {

constexpr std::size_t kMaxPasswordFileBytes = 512;

std::string ReadFailure(const std::string& path) {
    return "cannot read the password file " + path + ": " + std::strerror(errno);
}

// Why the open file `fd` may not hold the password: it must be a regular file that only its
// owner may read or write. Empty when it may.
std::string Unfit(int fd, const std::string& path) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return ReadFailure(path);
    if (!S_ISREG(info.st_mode)) return "the password file " + path + " is not a regular file";
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 0777));
    return "the password file " + path + " may be read by others (mode " + mode +
           "): make it readable by its owner only (chmod 600)";
}

// Reads `fd` into `buffer` until it is full or the file ends: the bytes read, or -1 (errno
// says why).
ssize_t ReadUpTo(int fd, char* buffer, std::size_t size) {
    std::size_t length = 0;
    while (length < size) {
        const ssize_t got = read(fd, buffer + length, size - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(length);
}

std::optional<std::string> ReadFirstLine(int fd, const std::string& path, std::string& error) {
    char buffer[kMaxPasswordFileBytes + 1];  // one byte more tells a file too long
    const ssize_t length = ReadUpTo(fd, buffer, sizeof buffer);
    if (length < 0) {
        error = ReadFailure(path);
        return std::nullopt;
    }
    if (static_cast<std::size_t>(length) > kMaxPasswordFileBytes) {
        error = "the password file " + path + " is longer than " +
                std::to_string(kMaxPasswordFileBytes) + " bytes";
        return std::nullopt;
    }
    std::string line(buffer, static_cast<std::size_t>(length));
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    if (const auto end = line.find_first_of("\r\n"); end != std::string::npos) line.resize(end);
    return line;
}

}  // namespace

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open the password file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    if (std::string unfit = Unfit(fd, path); !unfit.empty()) {
        error = std::move(unfit);
        return std::nullopt;
    }
    std::optional<std::string> password = ReadFirstLine(fd, path, error);
    if (password && password->empty()) {
        error = "the password file " + path + " holds no password on its first line";
        return std::nullopt;
    }
    return password;
}

}  // namespace zep3d::serve
