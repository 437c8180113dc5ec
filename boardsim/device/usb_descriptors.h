// SPDX-License-Identifier: LGPL-2.1-or-later
// What the board's driver reports about it: interface information in the driver's 64-bit
// layout, and the USB device, configuration and string descriptors.
#pragma once

#include <cstdint>
#include <vector>

#include "boardsim/model/board_config.h"

namespace zep3d::boardsim {

// One pipe of the interface, in the driver's order (the pipe index is the position).
struct PipeInfo {
    uint8_t endpoint;
    uint16_t maxPacket;
    uint32_t maxTransfer;
};

std::vector<PipeInfo> PipesOf(const BoardConfig& config);
std::vector<uint8_t> InterfaceInformation(const BoardConfig& config);
std::vector<uint8_t> DeviceDescriptor();
std::vector<uint8_t> ConfigurationDescriptor(const BoardConfig& config);
// String descriptor `index` (0: the language list); empty past the last one.
std::vector<uint8_t> StringDescriptor(const BoardConfig& config, uint8_t index);

}  // namespace zep3d::boardsim
