// SPDX-License-Identifier: LGPL-2.1-or-later
// The command settings.
#include "viewer/console/command_settings.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "viewer/console/board_scope.h"

namespace zep3d::viewer {
namespace {

// Carries the command settings from typed text to the boards. ApplyCommandSettings walks the slots
// and hands each present board to ApplyToBoard, which brackets the work in a BoardScope and lends
// ApplyCommandSetting three callbacks for register read, register write and parameter record. That
// function reports the step it reached, and the step picks the message shown here. Each board call
// runs under the context's watch, while messages appear only after the watched call has returned.
constexpr std::uint32_t kBoardController = 0x08;

constexpr char kReadFailed[] = "Do not read I2C.";
constexpr char kWriteFailed[] = "Do not write I2C.";
constexpr char kParameterFailed[] = "Do not set SetStatus.";

// One register of the board controller: the sub-address goes first, the value follows it.
std::uint32_t ReadRegister(ChannelController& controller, const ConsoleContext& context,
                           std::uint8_t address, std::uint8_t& value) {
    std::uint8_t buffer[2] = {address, 0};
    const std::uint32_t result = context.Watched(
        controller, [&] { return controller.ReadI2C(0, kBoardController, 1, buffer); });
    // Copied whatever the result was: if a failed read left the buffer alone, the value is 0, so
    // callers must check the result before using it.
    value = buffer[1];
    return result;
}

std::uint32_t WriteRegister(ChannelController& controller, const ConsoleContext& context,
                            std::uint8_t address, std::uint8_t value) {
    const std::uint8_t buffer[2] = {address, value};
    return context.Watched(controller,
                           [&] { return controller.WriteI2C(0, kBoardController, 1, buffer); });
}

// The settings of one board; false after the message of the step that failed.
bool ApplyToBoard(ChannelController& controller, int index, const CommandSettings& settings,
                  const ConsoleContext& context) {
    // A board already open, as during monitoring, is used and left open; one opened here is closed
    // by the destructor on every return below.
    BoardScope board(controller, context);
    if (!board.IsOpen()) {
        context.ShowString(strings::kCannotOpen);
        return false;
    }
    // The callbacks capture locals and parameters by reference, so the gateway must not outlive
    // this call.
    const zep3d::client::CommandSettingGateway gateway{
        [&](std::uint8_t reg, std::uint8_t& value) {
            return ReadRegister(controller, context, reg, value);
        },
        [&](std::uint8_t reg, std::uint8_t value) {
            return WriteRegister(controller, context, reg, value);
        },
        [&](const ZEP3D_PARAM& param) {
            return context.Watched(controller, [&] {
                return controller.SetParam(param.Mask, param.Value1, param.Value2, param.Value3,
                                           param.Value4, param.Value5);
            });
        }};
    const auto outcome = zep3d::client::ApplyCommandSetting(
        gateway, settings.pictureType[index], settings.vsNeg[index],
        static_cast<std::uint32_t>(settings.monitorMode));
    switch (outcome.step) {
        case zep3d::client::CommandSettingStep::kReadFailed:
            context.Show(kReadFailed);
            return false;
        case zep3d::client::CommandSettingStep::kWriteFailed:
            context.Show(kWriteFailed);
            return false;
        case zep3d::client::CommandSettingStep::kParameterFailed:
            context.Show(kParameterFailed);
            return false;
        case zep3d::client::CommandSettingStep::kDone:
            break;
    }
    return true;
}

}  // namespace

int ShownPictureType(int pictureType) {
    switch (pictureType) {
        case 0:
        case 3:
        case 8:
        case 10:
            return pictureType;
        default:
            return 0;
    }
}

// Examples: " 12s" gives 12, "-0" gives 0, while "-5", "+" and "abc" give nothing.
std::optional<int> ParseTimeoutText(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    if (at == text.size()) {
        return 0;  // empty, or blanks only
    }
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t digitsFrom = at;
    std::int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // The limit is checked after every digit, so the value is at most 2147483647 before the
        // multiplication and the 64-bit sum cannot overflow, however long the text. 2147483647 is
        // accepted; 2147483648 is refused at its last digit.
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<int>::max()) {
            return std::nullopt;  // too large for the setting
        }
    }
    if (at == digitsFrom || (negative && value > 0)) {
        return std::nullopt;  // no number at all, or a negative one
    }
    return static_cast<int>(value);
}

void ApplyCommandSettings(const std::array<ChannelController*, 4>& controllers,
                          const CommandSettings& settings, const ConsoleContext& context) {
    for (int slot = 1; slot <= 4; ++slot) {
        // All four pointers must be valid, even for slots without a board, because presence is
        // asked of the controller itself.
        ChannelController& controller = *controllers[slot - 1];
        if (controller.IsPresent()) {
            // A board that failed has shown why; the next board still gets its settings.
            (void)ApplyToBoard(controller, slot - 1, settings, context);
        }
    }
}

}  // namespace zep3d::viewer
