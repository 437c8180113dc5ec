// SPDX-License-Identifier: LGPL-2.1-or-later
// The open-close bracket of a console command around the board of one slot.
#include "viewer/console/board_scope.h"

namespace zep3d::viewer {

BoardScope::BoardScope(ChannelController& controller, const ConsoleContext& context,
                       Closing closing)
    : controller_(controller), context_(context) {
    if (closing == Closing::kIfOpenedHere && controller_.IsOpen()) {
        return;  // monitoring holds it open: use it, leave it open
    }
    // The controller of slot n opens the board numbered n.
    controller_.SetBoardNo(static_cast<std::uint32_t>(controller_.Slot()));
    openResult_ = context_.Watched(controller_, [&] { return controller_.Open(); });
    closePending_ = openResult_ == ZEP3D_OK;
}

BoardScope::~BoardScope() {
    (void)Close();  // a failed close at the end of a command is not reported
}

std::uint32_t BoardScope::Close() {
    if (!closePending_) {
        return ZEP3D_OK;
    }
    closePending_ = false;
    return context_.Watched(controller_, [&] { return controller_.Close(); });
}

}  // namespace zep3d::viewer
