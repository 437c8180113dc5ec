// SPDX-License-Identifier: LGPL-2.1-or-later
// Register block transfers.
#include "register_block.h"

namespace zep3d::client {
namespace {

// Turns register accesses into I2C block transfers through the Library table. A read takes two
// calls, sending the address and then fetching the values, and ends early when the first fails; a
// write joins address and values in one buffer and takes one call. A caller that needs both halves
// of a read undisturbed by its other threads must hold its own lock around ReadRegisters.
constexpr uint32_t kRegisterWriteOption = 0;

}  // namespace

std::vector<uint8_t> RegisterAddressBytes(uint16_t reg, bool wide) {
    // Register 0x1234 gives 0x12, 0x34 here; without `wide` only 0x34 is kept.
    if (wide) return {static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg)};
    return {static_cast<uint8_t>(reg)};
}

uint32_t ReadRegisters(const Library& library, uint32_t slave, std::span<const uint8_t> address,
                       std::span<uint8_t> values, uint32_t options) {
    const uint32_t readOptions = options | kRegisterReadOption;
    uint32_t result = library.I2COneBlockWrite(slave, static_cast<uint32_t>(address.size()),
                                               readOptions, address.data());
    if (result == ZEP3D_OK && !values.empty()) {
        // Options 0x8000 go out as 0x80008000 with the address and as 0x80000000 here.
        result = library.I2COneBlockRead(slave, static_cast<uint32_t>(values.size()),
                                         readOptions & ~kReadClearedOption, values.data());
    }
    return result;
}

uint32_t WriteRegisters(const Library& library, uint32_t slave, std::span<const uint8_t> address,
                        std::span<const uint8_t> values) {
    std::vector<uint8_t> block(address.begin(), address.end());
    block.insert(block.end(), values.begin(), values.end());
    return library.I2COneBlockWrite(slave, static_cast<uint32_t>(block.size()),
                                    kRegisterWriteOption, block.data());
}

}  // namespace zep3d::client
