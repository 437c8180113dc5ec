// SPDX-License-Identifier: LGPL-2.1-or-later
// Register access of the console: the two register operations on a slot's I2C bus, and the Read
// and Write commands of the "Register Read/Write" box.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/board_information.h"
#include "viewer/channel/channel_controller.h"
#include "viewer/console/console_context.h"

namespace zep3d::viewer {

// The board controller's register of the camera power (its slave: kBoardControllerSlave).
inline constexpr std::uint8_t kCameraPowerRegister = 0x20;
inline constexpr std::uint8_t kCameraPowerBit = 0x04;  // 1: the camera is powered

// Writes `data` to the registers from `reg` on: one bus write of the register byte and the data.
// Neither opens nor closes the board. The controller's result; 0 without any bus access when
// the transfer buffer cannot be had.
std::uint32_t I2CRegWrite(ChannelController& controller, std::uint32_t slave, std::uint8_t reg,
                          std::uint32_t options, std::span<const std::uint8_t> data);
// Writes the register byte, then reads destination.size() bytes behind it into `destination`.
// Neither opens nor closes the board. The controller's result (0 as above); after a failure the
// destination holds nothing defined.
std::uint32_t I2CRegRead(ChannelController& controller, std::uint32_t slave, std::uint8_t reg,
                         std::uint32_t options, std::span<std::uint8_t> destination);

// The texts of the SlaveID, SubAdr and Value boxes.
struct RegisterFields {
    std::string_view slaveId;
    std::string_view subAddress;
    std::string_view value;  // read by the Write command only
};

// "Read": the register's value for the Value box ("0A"), or nothing after a message. A board
// found closed is opened for the command and closed after its message. `controller` is the
// selected slot's.
std::optional<std::string> ReadRegister(ChannelController& controller, const RegisterFields& fields,
                                        const ConsoleContext& context);
// "Write": true when the value was written; otherwise a message was shown. The same bracket.
bool WriteRegister(ChannelController& controller, const RegisterFields& fields,
                   const ConsoleContext& context);

}  // namespace zep3d::viewer
