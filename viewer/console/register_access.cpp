// SPDX-License-Identifier: LGPL-2.1-or-later
// Register access of the console: the two register operations and the Read and Write commands.
#include "viewer/console/register_access.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "client/register_text.h"
#include "viewer/console/board_scope.h"

namespace zep3d::viewer {
namespace {

// Every access of the console passes no options; the controller adds its own for a read.
constexpr std::uint32_t kNoOptions = 0;

// The register byte followed by room for `length` bytes, or nothing when it cannot be had.
std::optional<std::vector<std::uint8_t>> TransferBuffer(std::uint8_t reg, std::size_t length) {
    try {
        std::vector<std::uint8_t> buffer(length + 1);
        buffer[0] = reg;
        return buffer;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

// A length the controller's 32-bit length word can carry with the register byte.
bool FitsOneTransfer(std::size_t length) { return length < UINT32_MAX; }

// The typed field's low eight bits, or nothing after the field's message.
std::optional<std::uint8_t> FieldByte(std::string_view field, const char* message,
                                      const ConsoleContext& context) {
    const std::optional<std::uint32_t> value = client::ParseHexField(field);
    if (!value) {
        context.Show(message);
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value & 0xFF);
}

}  // namespace

std::uint32_t I2CRegWrite(ChannelController& controller, std::uint32_t slave, std::uint8_t reg,
                          std::uint32_t options, std::span<const std::uint8_t> data) {
    if (!FitsOneTransfer(data.size())) return 0;
    std::optional<std::vector<std::uint8_t>> buffer = TransferBuffer(reg, data.size());
    if (!buffer) return 0;
    std::copy(data.begin(), data.end(), buffer->begin() + 1);
    return controller.WriteI2C(options, slave, static_cast<std::uint32_t>(data.size()),
                               buffer->data());
}

std::uint32_t I2CRegRead(ChannelController& controller, std::uint32_t slave, std::uint8_t reg,
                         std::uint32_t options, std::span<std::uint8_t> destination) {
    if (!FitsOneTransfer(destination.size())) return 0;
    std::optional<std::vector<std::uint8_t>> buffer = TransferBuffer(reg, destination.size());
    if (!buffer) return 0;
    const std::uint32_t result = controller.ReadI2C(
        options, slave, static_cast<std::uint32_t>(destination.size()), buffer->data());
    std::copy(buffer->begin() + 1, buffer->end(), destination.begin());
    return result;
}

std::optional<std::string> ReadRegister(ChannelController& controller, const RegisterFields& fields,
                                        const ConsoleContext& context) {
    BoardScope board(controller, context);
    if (!board.IsOpen()) {
        context.ShowString(strings::kCannotOpen);
        return std::nullopt;
    }
    // Only the first invalid field is reported; the ones behind it are not looked at.
    const std::optional<std::uint8_t> slave =
        FieldByte(fields.slaveId, "Do not get slave address.", context);
    if (!slave) return std::nullopt;
    const std::optional<std::uint8_t> reg =
        FieldByte(fields.subAddress, "Do not get sub address.", context);
    if (!reg) return std::nullopt;

    std::uint8_t value = 0;
    const std::uint32_t result = context.Watched(controller, [&] {
        return I2CRegRead(controller, *slave, *reg, kNoOptions, std::span(&value, 1));
    });
    if (result != ZEP3D_OK) {
        context.Show("Do not read I2C.");
        return std::nullopt;
    }
    return client::FormatRegisterValue(value);
}

bool WriteRegister(ChannelController& controller, const RegisterFields& fields,
                   const ConsoleContext& context) {
    BoardScope board(controller, context);
    if (!board.IsOpen()) {
        context.ShowString(strings::kCannotOpen);
        return false;
    }
    const std::optional<std::uint8_t> slave =
        FieldByte(fields.slaveId, "Do not get slave address.", context);
    if (!slave) return false;
    const std::optional<std::uint8_t> reg =
        FieldByte(fields.subAddress, "Do not get sub address.", context);
    if (!reg) return false;
    const std::optional<std::uint8_t> value =
        FieldByte(fields.value, "Do not get write value.", context);
    if (!value) return false;

    const std::uint32_t result = context.Watched(controller, [&] {
        return I2CRegWrite(controller, *slave, *reg, kNoOptions, std::span(&*value, 1));
    });
    if (result != ZEP3D_OK) {
        context.Show("Do not write I2C.");
        return false;
    }
    return true;
}

}  // namespace zep3d::viewer
