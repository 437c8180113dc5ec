// SPDX-License-Identifier: LGPL-2.1-or-later
// Message format of the socket binding: each control exchange is one request and one answer on
// a stream socket (a UNIX socket of the device directory, or loopback TCP). All fields are
// little-endian 32-bit words.
//
//   request: magic 'ZEPQ', code, input length, output length, then the input bytes, then (for
//            codes that send to the device) output-length bytes to send
//   answer:  magic 'ZEPA', ok (0/1), errno, byte count, payload length, then the payload (the
//            bytes read, for codes that read from the device; at most the output length)
//
// Over TCP one listener serves every board, so a connection starts with a hello that names its
// board and proves the client may drive it:
//   hello:   magic 'ZEPH', interface class (0 primary, 1 single pair, or kControlClass),
//            position within the class (present boards in order), then the 16-byte key the
//            simulator wrote to its key file
//   answer:  an answer header with no payload: ok, or the errno (ENODEV: no board there,
//            EACCES: wrong key); on failure the server closes the connection.
// A hello of class kBoardIdClass names a board by the id an earlier hello's answer gave in its
// byte count, so a handle's later connections (a bus reset) reach the same board whatever
// happened to the positions meanwhile.
// A control connection (kControlClass) carries text lines instead: a simulator command
// ("stall 0") ended by a newline, answered by one line ("ok ...", or "error: <why>").
#pragma once

#include <cstdint>

namespace zep3d::wire {

inline constexpr uint32_t kRequestMagic = 0x5145505A;  // "ZEPQ"
inline constexpr uint32_t kAnswerMagic = 0x4145505A;   // "ZEPA"
inline constexpr uint32_t kRequestHeaderSize = 16;
inline constexpr uint32_t kAnswerHeaderSize = 20;
inline constexpr uint32_t kMaxInput = 64;            // inputs are at most a few words
inline constexpr uint32_t kMaxTransfer = 64u << 20;  // bound on one exchange's bytes

inline constexpr uint32_t kHelloMagic = 0x4845505A;  // "ZEPH"
inline constexpr uint32_t kKeySize = 16;
inline constexpr uint32_t kHelloSize = 12 + kKeySize;
inline constexpr uint32_t kControlClass = 0xFFFFFFFF;
inline constexpr uint32_t kBoardIdClass = 0xFFFFFFFE;
inline constexpr uint32_t kMaxControlLine = 256;  // bytes of one control line, newline included

}  // namespace zep3d::wire
