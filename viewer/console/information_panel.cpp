// The information panel: the selected board's status, versions, sizes, PLL and board version.
#include "console/information_panel.h"

#include <array>
#include <cstdint>

#include "console/board_scope.h"
#include "console/register_access.h"
#include "register_text.h"

namespace zepsam {
namespace {

// The block from the board information register on: version, PLL value (4 bytes LE), spare.
constexpr std::size_t kInformationBlockBytes = 6;

// "%d" of a board word: its bits as a signed number.
std::string Signed(std::uint32_t word) { return std::to_string(static_cast<std::int32_t>(word)); }

}  // namespace

std::optional<InformationTexts> ReadInformationPanel(zep::ChannelController& controller,
                                                     const CFrameData* displayPicture,
                                                     const ConsoleContext& context) {
    BoardScope board(controller, context);
    if (!board.IsOpen()) {
        context.Show(zep::FormatMessage("Informatin read oprn error %08X", board.OpenResult()));
        context.ShowString(strings::kInformationOpenError);
        return std::nullopt;
    }
    ZEP3D_STATUS status{};
    if (context.Watched(controller, [&] { return controller.GetStatus(status); }) != ZEP3D_OK) {
        context.ShowString(strings::kInformationStatusError);
        return std::nullopt;
    }
    std::array<std::uint8_t, kInformationBlockBytes> block{};
    const std::uint32_t blockResult = context.Watched(controller, [&] {
        return I2CRegRead(controller, kBoardControllerSlave, kBoardInformationRegister, 0, block);
    });
    (void)board.Close();  // the press reports no failed close

    InformationTexts texts;
    if (blockResult == ZEP3D_OK) {
        texts.boardVer = FormatBoardVersion(block[0]);
        texts.pll = FormatPll(PllValue(block[1], block[2], block[3], block[4]));
    }
    texts.statusBA = Signed(status.StatusBA);
    texts.statusOP = Signed(status.StatusOP);
    texts.orgSizeW = Signed(status.OrgSizeW);
    texts.orgSizeH = Signed(status.OrgSizeH);
    texts.cutX = Signed(status.CutX);
    texts.cutY = Signed(status.CutY);
    texts.cutSizeW = Signed(status.CutSizeW);
    texts.cutSizeH = Signed(status.CutSizeH);
    if (displayPicture != nullptr) {
        texts.monSizeW = Signed(displayPicture->HeaderWord(CFrameData::kWidthWord));
        texts.monSizeH = Signed(displayPicture->HeaderWord(CFrameData::kHeightWord));
    }
    texts.hwVersion = FormatVersion(status.HwVersion);
    texts.fwVersion = FormatVersion(status.FwVersion);
    return texts;
}

}  // namespace zepsam
