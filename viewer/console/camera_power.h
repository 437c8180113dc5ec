// SPDX-License-Identifier: LGPL-2.1-or-later
// The camera power button: switches the camera of the selected board off and on.
#pragma once

#include <optional>
#include <string>

#include "viewer/channel/channel_controller.h"
#include "viewer/console/console_context.h"

namespace zep3d::viewer {

// Toggles the camera power bit of the board of `controller`'s slot, keeping the register's other
// bits: the register is read in one open-close bracket and written in a second one. Monitoring
// must be stopped before. The button's new caption ("CameraPowerOn" after switching off,
// "CameraPowerOff" after switching on), or nothing after a message, when the caption stays.
std::optional<std::string> ToggleCameraPower(ChannelController& controller,
                                             const ConsoleContext& context);

}  // namespace zep3d::viewer
