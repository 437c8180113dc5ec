// SPDX-License-Identifier: LGPL-2.1-or-later
// The command settings of the four boards: picture type, sync polarity, monitoring time-out, and
// how "Set" writes them into the boards.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/command_setting.h"
#include "viewer/channel/channel_controller.h"
#include "viewer/console/console_context.h"

namespace zep3d::viewer {

// The values the command setting dialog shows and hands back, board slots 1 to 4 at 0 to 3.
struct CommandSettings {
    std::array<int, 4> pictureType{};  // 0, 8, 3 or 10
    std::array<int, 4> vsNeg{};        // 0 or 1
    int monitorMode = 1;               // sent to the boards, not shown
    int monitorTimeout = 0;            // seconds
};

// The picture type a board's buttons can show: 0, 3, 8 or 10; any other code is taken as 0.
int ShownPictureType(int pictureType);

// The monitoring time-out as typed: leading blanks and a sign allowed, reading stops at the first
// character that is not a digit, an empty box is 0. Nothing (the field is in error) for a
// negative value, for text that is not empty but holds no number, and for a number too large
// for a 32-bit value.
std::optional<int> ParseTimeoutText(std::string_view text);

// The register rules of a board's command setting live in the host layer.
using zep3d::client::FormatWord;
using zep3d::client::InputModeRegister;
using zep3d::client::SyncPolarityRegister;

// Writes the settings into every present board, slots 1 to 4 in order: the input mode bit, the
// sync polarity bit, then the parameter record (mask 0x41, fourth value the monitoring mode,
// fifth the format word). A board that cannot be opened, read, written or given the record
// shows its message and is left there; the boards after it still get theirs. A board opened
// here is closed again. `controllers` holds slots 1 to 4.
void ApplyCommandSettings(const std::array<ChannelController*, 4>& controllers,
                          const CommandSettings& settings, const ConsoleContext& context);

}  // namespace zep3d::viewer
