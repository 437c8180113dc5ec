// SPDX-License-Identifier: LGPL-2.1-or-later
// The command setting of one board as the viewer's command setting dialog writes it: the picture
// type into the board controller's input mode bit, the sync polarity into its VS polarity bit,
// then the parameter record with the format word that goes with the input mode.
#pragma once

#include <cstdint>
#include <functional>

#include "zep3d.h"

namespace zep3d::client {

inline constexpr uint8_t kInputModeRegisterAddress = 0x00;
inline constexpr uint8_t kSyncPolarityRegisterAddress = 0x38;
// Set in the input mode register for a 16-bit camera input.
inline constexpr uint8_t kInputModeBit = 0x40;
// Set in the VS polarity register for a negative vertical sync.
inline constexpr uint8_t kSyncPolarityBit = 0x40;
// The parameter record's mask: the monitoring mode and the format word.
inline constexpr uint32_t kCommandParameterMask = 0x41;

// The board controller's input mode bit: set for the 16-bit picture types and any code other
// than 0 and 3, cleared for 0 and 3. Other bits stay.
uint8_t InputModeRegister(uint8_t current, int pictureType);
// The picture type the input mode register gives: UYVY-16 with the bit set, else UYVY (the
// layout, UYVY or YUY2, is the camera's and not kept on the board).
int32_t PictureTypeOfInputMode(uint8_t inputModeRegister);
// The format word of the parameter record: 6 with the input mode bit set, 2 without.
uint32_t FormatWord(uint8_t inputModeRegister);
// The VS polarity bit: set when vsNeg is 1. Other bits stay.
uint8_t SyncPolarityRegister(uint8_t current, int vsNeg);

// How a front end reaches the board controller's registers and the parameter record; each
// returns the library's result.
struct CommandSettingGateway {
    std::function<uint32_t(uint8_t reg, uint8_t& value)> readRegister;
    std::function<uint32_t(uint8_t reg, uint8_t value)> writeRegister;
    std::function<uint32_t(const ZEP3D_PARAM& param)> setParam;
};

enum class CommandSettingStep { kDone, kReadFailed, kWriteFailed, kParameterFailed };

struct CommandSettingOutcome {
    CommandSettingStep step = CommandSettingStep::kDone;
    uint32_t result = ZEP3D_OK;  // the failing call's result
};

// Writes one board's setting in the dialog's order: input mode bit, sync polarity bit, then the
// parameter record (mask 0x41, fourth value the monitoring mode, fifth the format word). Stops
// at the first failing call.
CommandSettingOutcome ApplyCommandSetting(const CommandSettingGateway& gateway, int pictureType,
                                          int vsNeg, uint32_t monitorMode);

}  // namespace zep3d::client
