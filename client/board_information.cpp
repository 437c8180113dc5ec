// SPDX-License-Identifier: LGPL-2.1-or-later
// The board information read.
#include "board_information.h"

#include <array>

#include "register_text.h"

namespace zep3d::client {

// Reads the board controller's information registers as one block through the caller's own reader
// and turns them into texts. The texts are written only after a successful read, so a failure
// leaves `information` as it was.
uint32_t ReadBoardInformation(const RegisterBlockRead& read, BoardInformation& information) {
    std::array<uint8_t, kBoardInformationBytes> block{};
    const uint32_t result = read(kBoardControllerSlave, kBoardInformationRegister, block);
    if (result != ZEP3D_OK) return result;
    information.boardVersion = zep3d::client::FormatBoardVersion(block[0]);
    // block[1] to block[4] come from registers 0x0A to 0x0D.
    information.pll =
        zep3d::client::FormatPll(zep3d::client::PllValue(block[1], block[2], block[3], block[4]));
    return result;
}

uint32_t ReadRegisterBlock(const Library& library, uint8_t slave, uint8_t reg,
                           std::span<uint8_t> bytes) {
    return ReadRegisters(library, slave, std::span(&reg, 1), bytes);
}

}  // namespace zep3d::client
