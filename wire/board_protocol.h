// SPDX-License-Identifier: LGPL-2.1-or-later
// The board's command protocol: command codes, block layouts and big-endian word helpers;
// shared by the library and the board simulator.
#pragma once

#include <cstdint>

namespace zep3d::wire {

inline constexpr uint32_t kHeaderSize = 64;

// Command block header offsets.
inline constexpr uint32_t kCmdCodeOffset = 0;
inline constexpr uint32_t kCmdSequenceOffset = 4;
inline constexpr uint32_t kCmdKindOffset = 8;  // always 1
inline constexpr uint32_t kCmdParamLengthOffset = 12;

// Response block header offsets.
inline constexpr uint32_t kRspStatusOffset = 8;
inline constexpr uint32_t kRspPayloadLengthOffset = 12;

inline constexpr uint32_t kStatusSuccess = 1;
inline constexpr uint32_t kStatusAlsoAccepted = 0x13;  // accepted by the two status commands

// Command codes (one bit each).
enum Command : uint32_t {
    kMonStart = 0x00000001,
    kMonStop = 0x00000002,
    kRecStart = 0x00000004,
    kRecStop = 0x00000008,
    kSetParam = 0x00000010,
    kGpioAcc = 0x00000020,
    kImageAnnounce = 0x00000040,
    kI2CBufferWrite = 0x00000080,
    kI2CStart = 0x00000100,
    kI2CStop = 0x00000200,
    kI2COneByteWrite = 0x00000400,
    kI2COneByteRead = 0x00000800,
    kPllSet = 0x00001000,
    kDeviceReset = 0x00002000,
    kI2COneBlockReadEx = 0x00008000,
    kGetStatus = 0x00040000,
    kGetStatus2 = 0x00080000,
    kMonGetHeader = 0x00100000,
    kMonGetFrame = 0x00200000,
    kRecGetHeader = 0x00400000,
    kRecGetFrames = 0x00800000,
    kI2COneBlockWrite = 0x02000000,
    kI2COneBlockRead = 0x04000000,
};

// Image types in the two top bits of the announce word.
inline constexpr uint32_t kImageFirmware = 0x00000000;
inline constexpr uint32_t kImageUsbFirmware = 0x40000000;
inline constexpr uint32_t kImageFpga = 0x80000000;
inline constexpr uint32_t kImagePll = 0xC0000000;

// Recording memory: the second bank of frame slots starts at 64 MiB.
inline constexpr uint32_t kRecordSecondBank = 0x4000000;
inline constexpr uint32_t kRecordIndexSlave = 12;
inline constexpr uint32_t kRecordIndexEntrySize = 32;

// I2C register access options as the viewer uses them.
inline constexpr uint32_t kI2COptionsRead = 0x80000000;

// Status words the board answers a command with; any other than kSuccess is a refusal.
namespace board_status {
inline constexpr uint32_t kSuccess = 1;
inline constexpr uint32_t kUnknownCommand = 0x10;  // unknown code or a malformed block
inline constexpr uint32_t kNack = 0x11;            // no I2C device answered
inline constexpr uint32_t kNoData = 0x12;          // no frame waiting, nothing recorded
inline constexpr uint32_t kBadParameter = 0x14;    // parameters missing or out of range
}  // namespace board_status

inline constexpr uint32_t RoundUp(uint32_t n, uint32_t m) { return (n + m - 1) / m * m; }

inline uint32_t LoadBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline uint16_t LoadBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline void StoreBe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline uint16_t LoadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace zep3d::wire
