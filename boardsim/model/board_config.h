// SPDX-License-Identifier: LGPL-2.1-or-later
// Configuration of one simulated board and the parser of its "key=value,..." description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wire/driver_codes.h"

namespace zep3d::boardsim {

// Byte order of a 4:2:2 pixel pair: U Y0 V Y1 or Y0 U Y1 V.
enum class PixelLayout { kUyvy, kYuy2 };

// Which in-pipe transfers the board ends with a zero-length transfer. The driver side drains
// one only after a read that asked for exactly one max packet, so the default follows that.
enum class ZeroLengthPolicy { kSinglePacket, kAnyMultiple, kNever };

// The camera's picture: moving colour bars, or bytes that name their offset in the frame (for
// checking transfers byte for byte; OffsetPatternByte gives them).
enum class PictureKind { kColourBars, kOffsets };

struct BoardConfig {
    uint32_t number = 1;  // the board number the status record reports
    wire::driver::InterfaceClass interfaceClass = wire::driver::InterfaceClass::kPrimary;
    uint32_t width = 640;  // the camera's picture
    uint32_t height = 480;
    uint32_t fpsCentis = 3000;  // frame rate times 100
    PixelLayout layout = PixelLayout::kUyvy;
    uint16_t maxPacket = 512;
    uint32_t maxTransfer = 1u << 20;       // data pipes
    uint32_t commandTransfer = 64u << 10;  // command pipes
    uint32_t resetDelayMs = 1000;          // device reset: time until the board is back
    ZeroLengthPolicy zeroLength = ZeroLengthPolicy::kSinglePacket;
    uint32_t recordWidth = 160;  // picture size of recorded frames
    uint32_t recordHeight = 120;
    PictureKind picture = PictureKind::kColourBars;
    // As a claimed USB interface: while one connection drives the board, the exchanges of any
    // other (but bus resets) fail with EBUSY.
    bool exclusive = false;
};

inline constexpr uint32_t kMaxPictureSide = 4096;

struct SpecResult {
    std::optional<BoardConfig> config;
    std::string error;  // set when config is empty
};

// Parses a board description; `position` (0-based) gives the default board number.
SpecResult ParseBoardSpec(std::string_view spec, unsigned position);

// The keys ParseBoardSpec accepts, one per line with their meaning (for --help).
const char* BoardSpecHelp();

}  // namespace zep3d::boardsim
