// SPDX-License-Identifier: LGPL-2.1-or-later
// Stream sockets over POSIX sockets: UNIX sockets for the device directory's entries, loopback
// TCP for a simulator reached by address.
#include "devlib/port/stream_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "devlib/src/system_errors.h"

namespace zep3d::lib::net {
namespace {

// Connects `fd` (closing it on failure); a refused or missing peer is an absent device.
Socket FinishConnect(int fd, const sockaddr* address, socklen_t length, uint32_t& error) {
    int rc;
    do {
        rc = ::connect(fd, address, length);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return fd;
    error = errno == ECONNREFUSED || errno == ENOENT ? syserr::kNoDevice : uint32_t(errno);
    ::close(fd);
    return kNoSocket;
}

}  // namespace

// Socket addresses hold about 108 bytes; a longer path is reached through a descriptor of its
// directory ("/proc/self/fd/N/name"), which is short whatever the directory's depth.
Socket ConnectUnix(const std::string& path, uint32_t& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    int dirFd = -1;
    std::string target = path;
    if (path.size() >= sizeof addr.sun_path) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            error = ENAMETOOLONG;
            return kNoSocket;
        }
        dirFd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) {
            error = errno == ENOENT ? syserr::kNoDevice : uint32_t(errno);
            return kNoSocket;
        }
        target = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
    }
    Socket result = kNoSocket;
    if (target.size() >= sizeof addr.sun_path) {
        error = ENAMETOOLONG;
    } else if (int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); fd < 0) {
        error = errno;
    } else {
        std::memcpy(addr.sun_path, target.c_str(), target.size() + 1);
        result = FinishConnect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr, error);
    }
    if (dirFd >= 0) ::close(dirFd);
    return result;
}

Socket ConnectTcp(uint32_t address, uint16_t port, uint32_t& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    // Requests are small messages that wait for their answer: send them at once.
    const int one = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = htons(port);
    return FinishConnect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr, error);
}

uint32_t SendAll(Socket socket, Piece* pieces, int count) {
    iovec iov[8];
    if (count > 8) return syserr::kTooLarge;
    for (int i = 0; i < count; ++i) iov[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
    iovec* next = iov;
    while (count > 0) {
        msghdr msg{};
        msg.msg_iov = next;
        msg.msg_iovlen = size_t(count);
        ssize_t n = ::sendmsg(int(socket), &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EPIPE || errno == ECONNRESET ? syserr::kNoDevice : uint32_t(errno);
        }
        while (count > 0 && size_t(n) >= next->iov_len) {
            n -= ssize_t(next->iov_len);
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + n;
            next->iov_len -= size_t(n);
        }
    }
    return 0;
}

uint32_t ReceiveAll(Socket socket, void* buffer, size_t length) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = ::recv(int(socket), p, length, 0);
        if (n == 0) return syserr::kNoDevice;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == ECONNRESET ? syserr::kNoDevice : uint32_t(errno);
        }
        p += n;
        length -= size_t(n);
    }
    return 0;
}

void CloseSocket(Socket socket) { ::close(int(socket)); }

}  // namespace zep3d::lib::net
