// SPDX-License-Identifier: LGPL-2.1-or-later
// The board controller's information registers (board version and PLL value) as every front end
// reads and shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "library.h"
#include "register_block.h"

namespace zep3d::client {

// From this register on: board version, PLL value (4 bytes, little endian), a spare byte.
inline constexpr uint8_t kBoardInformationRegister = 0x09;
inline constexpr std::size_t kBoardInformationBytes = 6;

struct BoardInformation {
    std::string boardVersion;  // as the information panel shows it
    std::string pll;
};

// Reads `bytes.size()` registers of `slave` from `reg` on; the library's result. Each front end
// reads through its own gateway (the viewer through its channel controller).
using RegisterBlockRead =
    std::function<uint32_t(uint8_t slave, uint8_t reg, std::span<uint8_t> bytes)>;

// Reads the information block with `read` and gives its texts (untouched on failure). The read's
// result.
uint32_t ReadBoardInformation(const RegisterBlockRead& read, BoardInformation& information);

// A register block read straight over a build: the address write, then the read, both marked.
uint32_t ReadRegisterBlock(const Library& library, uint8_t slave, uint8_t reg,
                           std::span<uint8_t> bytes);

}  // namespace zep3d::client
