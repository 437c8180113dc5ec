// SPDX-License-Identifier: LGPL-2.1-or-later
// Sending setting files: one file to one slot's board, and the "Sends" round over the four slots.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "client/setting_run.h"
#include "viewer/channel/channel_controller.h"
#include "viewer/console/console_context.h"

namespace zep3d::viewer {

// Sends the setting file at `path` to the board of `controller`'s slot, line by line: waits
// pause through the context's sleeper, data lines become one I2C write each, and the first
// failing write ends the file with "No.<slot> I2C Write Wrror ..." (the lines before it stay
// applied). Lines that hold no usable number are skipped. A board found closed is opened for
// the file and closed after it; string 105 when it cannot be opened.
// 1 when the file was read (also when a write ended it), 0 when the file (anything but a
// readable regular file) or the board could not be opened; a file that cannot be opened shows
// nothing and leaves the board alone.
int SendSettingFile(ChannelController& controller, const std::filesystem::path& path,
                    const ConsoleContext& context);

// The "Sends" round: slots 1 to 4 in turn, each that `sendable` accepts (the slots found present
// at start-up) and whose path is not empty gets its file; a failing slot does not stop the ones
// behind it. `controllerOfSlot` gives the controller of slot 1 to 4. The last slot sent to (to
// become the selected board), or nothing when no slot was.
std::optional<int> SendSettingFiles(
    const std::function<ChannelController&(int slot)>& controllerOfSlot,
    const std::array<std::string, 4>& paths, const std::function<bool(int slot)>& sendable,
    const ConsoleContext& context);

}  // namespace zep3d::viewer
