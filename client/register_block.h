// Register blocks of any slave on a board's I2C bus, as every front end reads and writes them:
// the register address goes on the bus first (one byte, or two high byte first), then the values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "library.h"

namespace zep3d::client {

// The register address as it goes on the bus: one byte, or two (high byte first) when `wide`.
std::vector<uint8_t> RegisterAddressBytes(uint16_t reg, bool wide);

// Reads values.size() registers from `address` on: the address write, then the read, both marked
// as a register read. The library's result.
uint32_t ReadRegisters(const Library& library, uint8_t slave, std::span<const uint8_t> address,
                       std::span<uint8_t> values);
// Writes the values from `address` on in one transfer. The library's result.
uint32_t WriteRegisters(const Library& library, uint8_t slave, std::span<const uint8_t> address,
                        std::span<const uint8_t> values);

}  // namespace zep3d::client
