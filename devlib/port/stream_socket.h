// SPDX-License-Identifier: LGPL-2.1-or-later
// Stream sockets as the socket binding uses them, over the system's socket calls (POSIX
// sockets, or Winsock on Windows). Errors are the library's system errors (system_errors.h);
// a peer that closes or resets the connection is a board gone away (kNoDevice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zep3d::lib::net {

using Socket = intptr_t;
inline constexpr Socket kNoSocket = -1;

// A piece of a message that goes out in one send.
struct Piece {
    const void* data;
    size_t size;
};

// Connects to TCP `port` of the IPv4 address `address` (host byte order); kNoSocket with
// `error` set on failure (a refused connection is kNoDevice: nothing serves there).
Socket ConnectTcp(uint32_t address, uint16_t port, uint32_t& error);
// Writes every byte of the pieces (advancing through partial writes); 0 or a system error.
uint32_t SendAll(Socket socket, Piece* pieces, int count);
// Reads exactly `length` bytes; 0 or a system error.
uint32_t ReceiveAll(Socket socket, void* buffer, size_t length);
void CloseSocket(Socket socket);

#ifndef _WIN32
// Connects to the UNIX stream socket at `path` (any length); kNoSocket with `error` set.
Socket ConnectUnix(const std::string& path, uint32_t& error);
#endif

}  // namespace zep3d::lib::net
