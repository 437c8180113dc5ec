// SPDX-License-Identifier: LGPL-2.1-or-later
// The information panel: the selected board's status, versions, sizes, PLL and board version.
#include "viewer/console/information_panel.h"

#include <cstdint>

#include "client/board_information.h"
#include "client/register_text.h"
#include "viewer/console/board_scope.h"
#include "viewer/console/register_access.h"

namespace zep3d::viewer {
namespace {

// "%d" of a board word: its bits as a signed number.
std::string Signed(std::uint32_t word) { return std::to_string(static_cast<std::int32_t>(word)); }

}  // namespace

// Collects the selected board's data under one BoardScope and turns it into display texts only
// after the board has been released. Open and status failures show a message and return nothing,
// whereas a failed information block merely leaves its two texts at their defaults. The monitored
// size comes from the displayed picture's header rather than from the board.
std::optional<InformationTexts> ReadInformationPanel(ChannelController& controller,
                                                     const CFrameData* displayPicture,
                                                     const ConsoleContext& context) {
    BoardScope board(controller, context);
    if (!board.IsOpen()) {
        context.Show(FormatMessage("Informatin read oprn error %08X", board.OpenResult()));
        context.ShowString(strings::kInformationOpenError);
        return std::nullopt;
    }
    ZEP3D_STATUS status{};
    // On failure the early return leaves closing to the scope's destructor, which runs after the
    // message has been shown.
    if (context.Watched(controller, [&] { return controller.GetStatus(status); }) != ZEP3D_OK) {
        context.ShowString(strings::kInformationStatusError);
        return std::nullopt;
    }
    zep3d::client::BoardInformation information;
    const std::uint32_t blockResult = context.Watched(controller, [&] {
        return zep3d::client::ReadBoardInformation(
            [&](std::uint8_t slave, std::uint8_t reg, std::span<std::uint8_t> bytes) {
                return I2CRegRead(controller, slave, reg, 0, bytes);
            },
            information);
    });
    (void)board.Close();  // the press reports no failed close

    InformationTexts texts;
    if (blockResult == ZEP3D_OK) {
        texts.boardVer = information.boardVersion;
        texts.pll = information.pll;
    }
    // The words are shown as signed numbers, so 0xFFFFFFFF appears as "-1".
    texts.statusBA = Signed(status.StatusBA);
    texts.statusOP = Signed(status.StatusOP);
    texts.orgSizeW = Signed(status.OrgSizeW);
    texts.orgSizeH = Signed(status.OrgSizeH);
    texts.cutX = Signed(status.CutX);
    texts.cutY = Signed(status.CutY);
    texts.cutSizeW = Signed(status.CutSizeW);
    texts.cutSizeH = Signed(status.CutSizeH);
    // Without a displayed picture both monitored sizes keep their default texts.
    if (displayPicture != nullptr) {
        texts.monSizeW = Signed(displayPicture->HeaderWord(CFrameData::kWidthWord));
        texts.monSizeH = Signed(displayPicture->HeaderWord(CFrameData::kHeightWord));
    }
    texts.hwVersion = client::FormatVersion(status.HwVersion);
    texts.fwVersion = client::FormatVersion(status.FwVersion);
    return texts;
}

}  // namespace zep3d::viewer
