// SPDX-License-Identifier: LGPL-2.1-or-later
// The information panel: the selected board's status, versions, sizes, PLL and board version as
// the texts of the panel's fourteen boxes.
#pragma once

#include <optional>
#include <string>

#include "viewer/channel/channel_controller.h"
#include "viewer/channel/frame_data.h"
#include "viewer/console/console_context.h"

namespace zep3d::viewer {

// One text per box of the panel.
struct InformationTexts {
    std::string statusBA;
    std::string statusOP;
    std::string hwVersion;
    std::string fwVersion;
    std::string orgSizeW;
    std::string orgSizeH;
    std::string monSizeW;  // empty while monitoring is off
    std::string monSizeH;
    std::string cutX;
    std::string cutY;
    std::string cutSizeW;
    std::string cutSizeH;
    std::string pll;       // empty when the board information registers cannot be read
    std::string boardVer;  // likewise
};

// "Reflesh": reads the board of `controller`'s slot (opened for the press when found closed) and
// gives the texts of every box, or nothing after a message, when the panel keeps its contents.
// `displayPicture` is the picture last shown while monitoring is on (its header gives MonSizeW
// and MonSizeH), or null while monitoring is off.
std::optional<InformationTexts> ReadInformationPanel(ChannelController& controller,
                                                     const CFrameData* displayPicture,
                                                     const ConsoleContext& context);

}  // namespace zep3d::viewer
