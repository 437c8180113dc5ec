// SPDX-License-Identifier: LGPL-2.1-or-later
// The command setting of one board.
#include "command_setting.h"

namespace zep3d::client {
namespace {

// Applies one board's picture type, sync polarity and monitoring mode through the callbacks of a
// gateway. ApplyCommandSetting has UpdateRegister read, change and write back the two registers in
// turn, then sends the parameter record. The record's format word is derived from the input mode
// byte just written, so the two agree. The first result other than ZEP3D_OK ends the sequence, and
// registers already written keep their new values.
constexpr uint32_t kFormatWith16BitInput = 6;
constexpr uint32_t kFormatWith8BitInput = 2;

// Reads a register, changes its bit and writes it back; false (with `outcome` filled) on failure.
bool UpdateRegister(const CommandSettingGateway& gateway, uint8_t reg,
                    const std::function<uint8_t(uint8_t)>& change, uint8_t& written,
                    CommandSettingOutcome& outcome) {
    uint8_t value = 0;
    if (const uint32_t result = gateway.readRegister(reg, value); result != ZEP3D_OK) {
        outcome = {CommandSettingStep::kReadFailed, result};
        return false;
    }
    written = change(value);
    if (const uint32_t result = gateway.writeRegister(reg, written); result != ZEP3D_OK) {
        outcome = {CommandSettingStep::kWriteFailed, result};
        return false;
    }
    return true;
}

}  // namespace

uint8_t InputModeRegister(uint8_t current, int pictureType) {
    const bool eightBit = pictureType == 0 || pictureType == 3;
    // The bit operations work on int, so the casts bring the result back to a byte: 0x43 becomes
    // 0x03 for type 3, and 0x03 becomes 0x43 for type 1.
    return eightBit ? static_cast<uint8_t>(current & ~kInputModeBit)
                    : static_cast<uint8_t>(current | kInputModeBit);
}

int32_t PictureTypeOfInputMode(uint8_t inputModeRegister) {
    return (inputModeRegister & kInputModeBit) != 0 ? ZEP3D_PICTURE_UYVY16 : ZEP3D_PICTURE_UYVY;
}

uint32_t FormatWord(uint8_t inputModeRegister) {
    return (inputModeRegister & kInputModeBit) != 0 ? kFormatWith16BitInput : kFormatWith8BitInput;
}

uint8_t SyncPolarityRegister(uint8_t current, int vsNeg) {
    // Only 1 sets the bit; 0, 2 or -1 clear it.
    return vsNeg == 1 ? static_cast<uint8_t>(current | kSyncPolarityBit)
                      : static_cast<uint8_t>(current & ~kSyncPolarityBit);
}

CommandSettingOutcome ApplyCommandSetting(const CommandSettingGateway& gateway, int pictureType,
                                          int vsNeg, uint32_t monitorMode) {
    CommandSettingOutcome outcome;
    uint8_t inputMode = 0;
    uint8_t polarity = 0;
    // The || skips the second register when the first fails, so the outcome names the call that
    // failed first.
    if (!UpdateRegister(
            gateway, kInputModeRegisterAddress,
            [&](uint8_t value) { return InputModeRegister(value, pictureType); }, inputMode,
            outcome) ||
        !UpdateRegister(
            gateway, kSyncPolarityRegisterAddress,
            [&](uint8_t value) { return SyncPolarityRegister(value, vsNeg); }, polarity, outcome)) {
        return outcome;
    }
    const ZEP3D_PARAM param{kCommandParameterMask, 0, 0, 0, monitorMode, FormatWord(inputMode)};
    if (const uint32_t result = gateway.setParam(param); result != ZEP3D_OK) {
        outcome = {CommandSettingStep::kParameterFailed, result};
    }
    return outcome;
}

}  // namespace zep3d::client
