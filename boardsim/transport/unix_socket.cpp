// SPDX-License-Identifier: LGPL-2.1-or-later
// UNIX socket helpers. Paths longer than a socket address can hold are reached through the
// directory's descriptor (/proc/self/fd/N/name), so deep build directories work.
#include "boardsim/transport/unix_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

namespace zep3d::boardsim {
namespace {

// Runs `use` with a socket address for `path`, going through the parent directory's
// descriptor when the path is too long for the address.
bool WithAddress(const std::filesystem::path& path,
                 const std::function<bool(const sockaddr_un&)>& use) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = path.string();
    int dirFd = -1;
    // The address needs room for the terminating null, hence >=: with Linux's 108-byte sun_path,
    // 107 characters fit directly and 108 take the detour.
    if (text.size() >= sizeof(address.sun_path)) {
        dirFd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) return false;
        text = "/proc/self/fd/" + std::to_string(dirFd) + "/" + path.filename().string();
        // The detour shortens only the directory part. With a one-digit descriptor the prefix
        // takes 16 characters, so a file name over 91 still does not fit.
        if (text.size() >= sizeof(address.sun_path)) {
            ::close(dirFd);
            errno = ENAMETOOLONG;
            return false;
        }
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    bool ok = use(address);
    // Callers turn errno into their error after this returns, and close may overwrite it. The
    // descriptor has to stay open until `use` is done, because the address names it.
    int saved = errno;
    if (dirFd >= 0) ::close(dirFd);
    errno = saved;
    return ok;
}

}  // namespace

int ListenAt(const std::filesystem::path& path, std::string& error) {
    // Non-blocking because AcceptFrom accepts with the server's mutex held: a client that left
    // after the poll must not stall it there.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    ::unlink(path.c_str());  // a stale entry of an earlier run
    bool ok = WithAddress(path, [&](const sockaddr_un& a) {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 &&
               ::listen(fd, 64) == 0;
    });
    if (!ok) {
        error = "cannot listen at " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int ConnectTo(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    bool ok = WithAddress(path, [&](const sockaddr_un& a) {
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
    });
    if (!ok) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// A size of 0 succeeds without touching the socket, which ServeConnection relies on for requests
// without input. A receive timeout set on the socket also ends in false, and bytes already taken
// are not put back.
bool ReadFully(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, std::span<const uint8_t> header, const std::vector<Segment>& segments) {
    std::vector<iovec> parts;
    parts.reserve(segments.size() + 1);
    parts.push_back({const_cast<uint8_t*>(header.data()), header.size()});
    for (const Segment& s : segments) {
        if (s.size > 0) parts.push_back({const_cast<uint8_t*>(s.data), s.size});
    }
    size_t first = 0;
    while (first < parts.size()) {
        msghdr message{};
        message.msg_iov = parts.data() + first;
        // The system rejects a call with more than IOV_MAX parts, so longer lists go out over
        // several rounds.
        message.msg_iovlen = std::min<size_t>(parts.size() - first, IOV_MAX);
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);  // no SIGPIPE when the peer left
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        auto left = size_t(n);
        // Drops the parts sent in full: with parts of 20 and 100 bytes and 50 sent, the first goes
        // and 30 remain, so the second resumes at byte 30 with 70 to go. The >= also steps past an
        // empty header, as ServeControl passes.
        while (first < parts.size() && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (left > 0) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

}  // namespace zep3d::boardsim
