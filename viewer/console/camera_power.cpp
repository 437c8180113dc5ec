// SPDX-License-Identifier: LGPL-2.1-or-later
// The camera power button: switches the camera of the selected board off and on.
#include "viewer/console/camera_power.h"

#include <cstdint>

#include "viewer/console/board_scope.h"
#include "viewer/console/register_access.h"

namespace zep3d::viewer {
namespace {

// One register access in its own bracket: open (string 105), the access (string `failedId`; the
// board is closed again without a word about that close), close (string 106).
template <typename Access>
bool InOwnBracket(ChannelController& controller, const ConsoleContext& context, int failedId,
                  Access access) {
    BoardScope board(controller, context, BoardScope::Closing::kAlways);
    if (!board.IsOpen()) {
        context.ShowString(strings::kCannotOpen);
        return false;
    }
    if (context.Watched(controller, access) != ZEP3D_OK) {
        context.ShowString(failedId);
        return false;
    }
    if (board.Close() != ZEP3D_OK) {
        context.ShowString(strings::kCannotClose);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ToggleCameraPower(ChannelController& controller,
                                             const ConsoleContext& context) {
    std::uint8_t power = 0;
    if (!InOwnBracket(controller, context, strings::kI2CReadError, [&] {
            return I2CRegRead(controller, zep3d::client::kBoardControllerSlave,
                              kCameraPowerRegister, 0, std::span(&power, 1));
        })) {
        return std::nullopt;
    }
    const bool powered = (power & kCameraPowerBit) != 0;
    const auto switched =
        static_cast<std::uint8_t>(powered ? power & ~kCameraPowerBit : power | kCameraPowerBit);
    if (!InOwnBracket(controller, context, strings::kI2CWriteError, [&] {
            return I2CRegWrite(controller, zep3d::client::kBoardControllerSlave,
                               kCameraPowerRegister, 0, std::span(&switched, 1));
        })) {
        return std::nullopt;
    }
    // The caption names what the next press would do.
    return context.strings.Load(powered ? strings::kCameraPowerOn : strings::kCameraPowerOff);
}

}  // namespace zep3d::viewer
