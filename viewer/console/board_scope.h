// SPDX-License-Identifier: LGPL-2.1-or-later
// The open-close bracket of a console command around the board of one slot.
#pragma once

#include <cstdint>

#include "viewer/channel/channel_controller.h"
#include "viewer/console/console_context.h"

namespace zep3d::viewer {

// Opens the slot's board for one command and closes it again when the scope ends, on every
// path, after whatever message the command showed. A command that may find the board open
// (monitoring on) uses kIfOpenedHere: an open board is used as it is and stays open. kAlways
// opens (an open board answers at once) and closes whatever was open.
class BoardScope {
public:
    enum class Closing { kIfOpenedHere, kAlways };

    BoardScope(ChannelController& controller, const ConsoleContext& context,
               Closing closing = Closing::kIfOpenedHere);
    ~BoardScope();
    BoardScope(const BoardScope&) = delete;
    BoardScope& operator=(const BoardScope&) = delete;

    // The controller's Open result (1 when the board was found open).
    std::uint32_t OpenResult() const { return openResult_; }
    bool IsOpen() const { return openResult_ == ZEP3D_OK; }
    // Closes the board now if this scope is to close it and returns the controller's result; 1
    // when there is nothing to close. The scope closes nothing afterwards.
    std::uint32_t Close();

private:
    ChannelController& controller_;
    const ConsoleContext& context_;
    std::uint32_t openResult_ = ZEP3D_OK;
    bool closePending_ = false;
};

}  // namespace zep3d::viewer
