// SPDX-License-Identifier: LGPL-2.1-or-later
// Register blocks of any slave on a board's I2C bus, as every front end reads and writes them:
// the register address goes on the bus first (one byte, or two high byte first), then the values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "library.h"

namespace zep3d::client {

// The board's own controller on its I2C bus.
inline constexpr uint8_t kBoardControllerSlave = 0x08;
// Bit 31 marks both transfers of a register read (the address write and the read).
inline constexpr uint32_t kRegisterReadOption = 0x80000000u;
// Cleared from the caller's options for the read transfer of a register read.
inline constexpr uint32_t kReadClearedOption = 0x00008000u;

// The register address as it goes on the bus: one byte, or two (high byte first) when `wide`.
std::vector<uint8_t> RegisterAddressBytes(uint16_t reg, bool wide);

// Reads values.size() registers from `address` on: the address write, then the read (none for
// no values), both marked as a register read. `options` are the caller's further option bits
// (bit 15 is cleared for the read). The library's result.
uint32_t ReadRegisters(const Library& library, uint32_t slave, std::span<const uint8_t> address,
                       std::span<uint8_t> values, uint32_t options = 0);
// Writes the values from `address` on in one transfer. The library's result.
uint32_t WriteRegisters(const Library& library, uint32_t slave, std::span<const uint8_t> address,
                        std::span<const uint8_t> values);

}  // namespace zep3d::client
