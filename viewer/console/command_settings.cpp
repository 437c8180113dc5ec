// The command settings.
#include "viewer/console/command_settings.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "viewer/console/board_scope.h"

namespace zep3d::viewer {
namespace {

constexpr std::uint32_t kBoardController = 0x08;
constexpr std::uint8_t kInputModeRegisterAddress = 0x00;
constexpr std::uint8_t kSyncPolarityRegisterAddress = 0x38;
constexpr std::uint8_t kInputModeBit = 0x40;
constexpr std::uint8_t kSyncPolarityBit = 0x40;
constexpr std::uint32_t kParameterMask = 0x41;
constexpr std::uint32_t kFormatWith16BitInput = 6;
constexpr std::uint32_t kFormatWith8BitInput = 2;

constexpr char kReadFailed[] = "Do not read I2C.";
constexpr char kWriteFailed[] = "Do not write I2C.";
constexpr char kParameterFailed[] = "Do not set SetStatus.";

// One register of the board controller: the sub-address goes first, the value follows it.
bool ReadRegister(ChannelController& controller, const ConsoleContext& context,
                  std::uint8_t address, std::uint8_t& value) {
    std::uint8_t buffer[2] = {address, 0};
    const std::uint32_t result = context.Watched(
        controller, [&] { return controller.ReadI2C(0, kBoardController, 1, buffer); });
    value = buffer[1];
    return result == ZEP3D_OK;
}

bool WriteRegister(ChannelController& controller, const ConsoleContext& context,
                   std::uint8_t address, std::uint8_t value) {
    const std::uint8_t buffer[2] = {address, value};
    return context.Watched(controller, [&] {
        return controller.WriteI2C(0, kBoardController, 1, buffer);
    }) == ZEP3D_OK;
}

// The settings of one board; false after the message of the step that failed.
bool ApplyToBoard(ChannelController& controller, int index, const CommandSettings& settings,
                  const ConsoleContext& context) {
    BoardScope board(controller, context);
    if (!board.IsOpen()) {
        context.ShowString(strings::kCannotOpen);
        return false;
    }
    std::uint8_t value = 0;
    if (!ReadRegister(controller, context, kInputModeRegisterAddress, value)) {
        context.Show(kReadFailed);
        return false;
    }
    value = InputModeRegister(value, settings.pictureType[index]);
    const std::uint32_t format = FormatWord(value);
    if (!WriteRegister(controller, context, kInputModeRegisterAddress, value)) {
        context.Show(kWriteFailed);
        return false;
    }
    if (!ReadRegister(controller, context, kSyncPolarityRegisterAddress, value)) {
        context.Show(kReadFailed);
        return false;
    }
    value = SyncPolarityRegister(value, settings.vsNeg[index]);
    if (!WriteRegister(controller, context, kSyncPolarityRegisterAddress, value)) {
        context.Show(kWriteFailed);
        return false;
    }
    const std::uint32_t result = context.Watched(controller, [&] {
        return controller.SetParam(kParameterMask, 0, 0, 0,
                                   static_cast<std::uint32_t>(settings.monitorMode), format);
    });
    if (result != ZEP3D_OK) {
        context.Show(kParameterFailed);
        return false;
    }
    return true;
}

}  // namespace

int ShownPictureType(int pictureType) {
    switch (pictureType) {
        case 0:
        case 3:
        case 8:
        case 10:
            return pictureType;
        default:
            return 0;
    }
}

std::optional<int> ParseTimeoutText(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    if (at == text.size()) {
        return 0;  // empty, or blanks only
    }
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t digitsFrom = at;
    std::int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<int>::max()) {
            return std::nullopt;  // too large for the setting
        }
    }
    if (at == digitsFrom || (negative && value > 0)) {
        return std::nullopt;  // no number at all, or a negative one
    }
    return static_cast<int>(value);
}

std::uint8_t InputModeRegister(std::uint8_t current, int pictureType) {
    const bool eightBit = pictureType == 0 || pictureType == 3;
    return eightBit ? static_cast<std::uint8_t>(current & ~kInputModeBit)
                    : static_cast<std::uint8_t>(current | kInputModeBit);
}

std::uint32_t FormatWord(std::uint8_t inputModeRegister) {
    return (inputModeRegister & kInputModeBit) != 0 ? kFormatWith16BitInput : kFormatWith8BitInput;
}

std::uint8_t SyncPolarityRegister(std::uint8_t current, int vsNeg) {
    return vsNeg == 1 ? static_cast<std::uint8_t>(current | kSyncPolarityBit)
                      : static_cast<std::uint8_t>(current & ~kSyncPolarityBit);
}

void ApplyCommandSettings(const std::array<ChannelController*, 4>& controllers,
                          const CommandSettings& settings, const ConsoleContext& context) {
    for (int slot = 1; slot <= 4; ++slot) {
        ChannelController& controller = *controllers[slot - 1];
        if (controller.IsPresent()) {
            // A board that failed has shown why; the next board still gets its settings.
            (void)ApplyToBoard(controller, slot - 1, settings, context);
        }
    }
}

}  // namespace zep3d::viewer
