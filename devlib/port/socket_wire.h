// Message format of the socket binding: each control exchange is one request and one answer on
// a UNIX stream socket. All fields are little-endian 32-bit words.
//
//   request: magic 'ZEPQ', code, input length, output length, then the input bytes, then (for
//            codes that send to the device) output-length bytes to send
//   answer:  magic 'ZEPA', ok (0/1), errno, byte count, payload length, then the payload (the
//            bytes read, for codes that read from the device; at most the output length)
#pragma once

#include <cstdint>

namespace zep3d::socketwire {

inline constexpr uint32_t kRequestMagic = 0x5145505A;  // "ZEPQ"
inline constexpr uint32_t kAnswerMagic = 0x4145505A;   // "ZEPA"
inline constexpr uint32_t kRequestHeaderSize = 16;
inline constexpr uint32_t kAnswerHeaderSize = 20;
inline constexpr uint32_t kMaxInput = 64;            // inputs are at most a few words
inline constexpr uint32_t kMaxTransfer = 64u << 20;  // bound on one exchange's bytes

}  // namespace zep3d::socketwire
