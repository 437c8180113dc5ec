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
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "the password file " + path + " is not a regular file";
        return std::nullopt;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 0777));
        error = "the password file " + path + " may be read by others (mode " + mode +
                "): make it readable by its owner only (chmod 600)";
        return std::nullopt;
    }
    char buffer[kMaxPasswordFileBytes + 1];
    std::size_t length = 0;
    while (length < sizeof buffer) {
        const ssize_t got = read(fd, buffer + length, sizeof buffer - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read the password file " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > kMaxPasswordFileBytes) {
        error = "the password file " + path + " is longer than " +
                std::to_string(kMaxPasswordFileBytes) + " bytes";
        return std::nullopt;
    }
    std::string password(buffer, length);
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    if (const auto end = password.find_first_of("\r\n"); end != std::string::npos) {
        password.resize(end);
    }
    if (password.empty()) {
        error = "the password file " + path + " holds no password on its first line";
        return std::nullopt;
    }
    return password;
}

}  // namespace zep3d::serve
