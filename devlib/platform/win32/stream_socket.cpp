// SPDX-License-Identifier: LGPL-2.1-or-later
// Stream sockets over Winsock: loopback TCP for a simulator reached by address. Winsock's
// errors are system error codes already; a closed or reset connection is a board gone away.
#include "devlib/port/stream_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "devlib/src/system_errors.h"

namespace zep3d::lib::net {
namespace {

// Winsock is started once per process and left running: the library never knows which of its
// users is the last.
uint32_t StartWinsock() {
    static const uint32_t error = [] {
        WSADATA data;
        return uint32_t(WSAStartup(MAKEWORD(2, 2), &data));
    }();
    return error;
}

uint32_t SocketError() {
    int error = WSAGetLastError();
    switch (error) {
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAECONNREFUSED:
        case WSAESHUTDOWN:
        case WSAENETRESET:
            return syserr::kNoDevice;
        default:
            return error ? uint32_t(error) : syserr::kIo;
    }
}

}  // namespace

Socket ConnectTcp(uint32_t address, uint16_t port, uint32_t& error) {
    if ((error = StartWinsock()) != 0) return kNoSocket;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = SocketError();
        return kNoSocket;
    }
    // The handle is the library's own: a program it starts does not inherit it.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // Requests are small messages that wait for their answer: send them at once.
    const BOOL one = TRUE;
    (void)::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                       sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = htons(port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = SocketError();
        ::closesocket(s);
        return kNoSocket;
    }
    return Socket(s);
}

uint32_t SendAll(Socket socket, Piece* pieces, int count) {
    WSABUF buffers[8];
    if (count > 8) return syserr::kTooLarge;
    for (int i = 0; i < count; ++i) {
        if (pieces[i].size > ULONG_MAX) return syserr::kTooLarge;
        buffers[i].buf = static_cast<char*>(const_cast<void*>(pieces[i].data));
        buffers[i].len = ULONG(pieces[i].size);
    }
    WSABUF* next = buffers;
    while (count > 0) {
        DWORD sent = 0;
        if (WSASend(SOCKET(socket), next, DWORD(count), &sent, 0, nullptr, nullptr) != 0)
            return SocketError();
        while (count > 0 && sent >= next->len) {
            sent -= next->len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->buf += sent;
            next->len -= sent;
        }
    }
    return 0;
}

uint32_t ReceiveAll(Socket socket, void* buffer, size_t length) {
    auto* p = static_cast<char*>(buffer);
    while (length > 0) {
        int n = ::recv(SOCKET(socket), p, int(std::min<size_t>(length, INT_MAX)), 0);
        if (n == 0) return syserr::kNoDevice;
        if (n == SOCKET_ERROR) return SocketError();
        p += n;
        length -= size_t(n);
    }
    return 0;
}

void CloseSocket(Socket socket) { ::closesocket(SOCKET(socket)); }

}  // namespace zep3d::lib::net
