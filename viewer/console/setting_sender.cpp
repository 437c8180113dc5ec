// Sending setting files: one file to one slot's board, and the "Sends" round over the four slots.
#include "console/setting_sender.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <system_error>

#include "console/board_scope.h"
#include "console/setting_script.h"

namespace zepsam {
namespace {

// Every access of the console passes no options.
constexpr std::uint32_t kNoOptions = 0;

// Only a regular file is read: a folder, a pipe or a device could never end or never start.
bool IsReadableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The line as a message quotes it: lower case, with its line end, up to a NUL byte.
std::string QuotedLine(std::string_view line) {
    return LowerCaseAscii(line.substr(0, line.find('\0')));
}

}  // namespace

int SendSettingFile(zep::ChannelController& controller, const std::filesystem::path& path,
                    const ConsoleContext& context) {
    if (!IsReadableFile(path)) return 0;
    // Binary: the reader does the text-mode translation itself, the same on every system.
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;

    BoardScope board(controller, context);
    if (!board.IsOpen()) {
        context.ShowString(strings::kCannotOpen);
        return 0;
    }
    SettingFileReader reader(file);
    for (std::string line; reader.NextLine(line);) {
        const SettingLine parsed = ParseSettingLine(line);
        if (parsed.kind == SettingLineKind::kWait) {
            const auto wait =
                std::min(std::chrono::milliseconds(parsed.waitMilliseconds), kLongestSettingWait);
            context.sleeper.Pause(wait, std::stop_token{});
            continue;
        }
        if (parsed.kind != SettingLineKind::kData) {
            continue;  // ignored, or a field without a number: a guessed write could do harm
        }
        // Bytes b1 .. b(k-1) go to slave b0; the length word is k - 2 (one less than the bytes
        // on the bus), which wraps to all ones for a line of one field: an empty write.
        const std::uint32_t length = static_cast<std::uint32_t>(parsed.byteCount) - 2;
        const std::uint32_t result = context.Watched(controller, [&] {
            return controller.WriteI2C(kNoOptions, parsed.bytes[0], length,
                                       parsed.bytes.data() + 1);
        });
        if (result != ZEP3D_OK) {
            context.Show(FormatTransferWriteError(controller.Slot(), result, QuotedLine(line)));
            break;
        }
    }
    return 1;
}

std::optional<int> SendSettingFiles(
    const std::function<zep::ChannelController&(int slot)>& controllerOfSlot,
    const std::array<std::string, 4>& paths, const std::function<bool(int slot)>& sendable,
    const ConsoleContext& context) {
    std::optional<int> lastSlot;
    for (int slot = 1; slot <= static_cast<int>(paths.size()); ++slot) {
        const std::string& path = paths[static_cast<std::size_t>(slot - 1)];
        if (path.empty() || !sendable(slot)) continue;
        lastSlot = slot;
        // Its result is not needed: a file that fails ends that slot only.
        (void)SendSettingFile(controllerOfSlot(slot), path, context);
    }
    return lastSlot;
}

}  // namespace zepsam
