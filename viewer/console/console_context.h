// SPDX-License-Identifier: LGPL-2.1-or-later
// What a console command reaches beyond its board: message boxes, the string table, pauses, and
// an optional watch over each board call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "viewer/channel/channel_controller.h"
#include "viewer/channel/sleeper.h"
#include "viewer/platform/message_service.h"
#include "viewer/platform/string_table.h"

namespace zep3d::viewer {

// String table numbers of the console's messages and captions.
namespace strings {
inline constexpr int kCannotOpen = 105;
inline constexpr int kCannotClose = 106;
inline constexpr int kInformationOpenError = 109;
inline constexpr int kCameraPowerOff = 115;
inline constexpr int kCameraPowerOn = 116;
inline constexpr int kI2CReadError = 117;
inline constexpr int kI2CWriteError = 118;
inline constexpr int kInformationStatusError = 127;
}  // namespace strings

// Made around each single board call (open, close, status, one I2C transfer) and released when
// the call returns; the window layer returns a bus-reset watchdog, so that a stalled board ends
// the call with a failure instead of hanging the dialog. Never held across a message box or a
// setting-file wait, which may rightly take long.
using BoardCallWatch = std::function<std::shared_ptr<void>(ChannelController&)>;

struct ConsoleContext {
    MessageService& messages;
    const ui::StringTable& strings;
    Sleeper& sleeper;      // the pauses of setting files
    BoardCallWatch watch;  // empty: board calls are not watched

    void Show(const std::string& text) const { messages.Show(text); }
    void ShowString(int id) const { messages.Show(strings.Load(id)); }

    // Runs one board call of `controller` under the watch.
    template <typename Call>
    std::uint32_t Watched(ChannelController& controller, Call&& call) const {
        const std::shared_ptr<void> watching = watch ? watch(controller) : nullptr;
        return std::forward<Call>(call)();
    }
};

}  // namespace zep3d::viewer
