// SPDX-License-Identifier: LGPL-2.1-or-later
// The limits every front end checks its arguments against before a board is touched, and the
// largest frame side any of them takes from a board: named once, so that the tool, the Python
// module, the GStreamer element, the server and the viewer accept the same things.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zep3d::client {

// A board's number is the upper 16 bits of its device id; its position in the device directory
// is 0 to 7 (a directory lists eight boards at most).
inline constexpr uint32_t kLargestBoardNumber = 0xFFFF;
inline constexpr uint32_t kLargestPosition = 7;

// I2C: 7-bit slave addresses, register addresses of 8 or 16 bits, byte values; one block
// transfer carries at most this many bytes.
inline constexpr uint32_t kLargestSlave = 0x7F;
inline constexpr uint32_t kLargestRegister = 0xFFFF;
inline constexpr uint32_t kLargest8BitRegister = 0xFF;
inline constexpr uint32_t kLargestRegisterValue = 0xFF;
inline constexpr std::size_t kLargestRegisterBlock = 4096;

// A GPIO port and its value are whole 32-bit words.
inline constexpr uint32_t kLargestGpioWord = 0xFFFFFFFF;

// A time-out, and a recording's duration, of at most a day; a longer figure is a mistake.
inline constexpr double kLargestTimeoutSeconds = 86400;
inline constexpr double kLargestRecordSeconds = 86400;
// The most frames a recording is asked for (0 asks for as many as the memory holds).
inline constexpr uint32_t kLargestRecordedFrames = 16;

// A firmware, FPGA or PLL image is a few megabytes; the announcement carries its size in 30
// bits, and images of this size are far above any real one.
inline constexpr std::size_t kLargestImage = 256ull * 1024 * 1024;

// The widest and tallest frame any front end takes from a board's header; a larger side is
// refused (the port reset), never allocated. 8192 holds every picture size a board sends with
// room to spare: DCI 4K (4096 x 2160) and 8K UHD (7680 x 4320) fit. A frame at the bound is
// 128 MiB of 4:2:2, as large as a board's whole recorded memory and far inside the viewer's
// frame store (signed 32-bit capacity), so the bound costs no program a buffer it cannot hold;
// the element's caps ([2, 8192] x [1, 8192]) and the viewer have taken it all along.
inline constexpr uint32_t kLargestFrameSide = 8192;

}  // namespace zep3d::client
