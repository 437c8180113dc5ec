// SPDX-License-Identifier: LGPL-2.1-or-later
// Sending setting files: one file to one slot's board, and the "Sends" round over the four slots.
#include "viewer/console/setting_sender.h"

#include <fstream>
#include <span>
#include <system_error>

#include "client/setting_script.h"
#include "viewer/console/board_scope.h"

namespace zep3d::viewer {
namespace {

// Every access of the console passes no options.
constexpr std::uint32_t kNoOptions = 0;

// Only a regular file is read: a folder, a pipe or a device could never end or never start.
bool IsReadableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

int SendSettingFile(ChannelController& controller, const std::filesystem::path& path,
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
    const auto write = [&](std::uint8_t slave, std::span<const std::uint8_t> bytes) {
        // The controller's length word is one less than the bytes on the bus; it wraps to all
        // ones for a line of one field: an empty write.
        const std::uint32_t length = static_cast<std::uint32_t>(bytes.size()) - 1;
        return context.Watched(controller, [&] {
            return controller.WriteI2C(kNoOptions, slave, length, bytes.data());
        });
    };
    const auto pause = [&](std::chrono::milliseconds wait) {
        context.sleeper.Pause(wait, std::stop_token{});
        return true;
    };
    const client::SettingRunOutcome outcome = client::RunSettingScript(file, write, pause);
    if (outcome.ending == client::SettingRunOutcome::Ending::kWriteFailed) {
        context.Show(client::FormatTransferWriteError(controller.Slot(), outcome.result,
                                                      outcome.failedLine));
    }
    return 1;
}

std::optional<int> SendSettingFiles(
    const std::function<ChannelController&(int slot)>& controllerOfSlot,
    const std::array<std::string, 4>& paths, const std::function<bool(int slot)>& sendable,
    const ConsoleContext& context) {
    std::optional<int> lastSlot;
    for (int slot = 1; slot <= static_cast<int>(paths.size()); ++slot) {
        const std::string& path = paths[static_cast<std::size_t>(slot - 1)];
        if (path.empty() || !sendable(slot)) continue;
        lastSlot = slot;
        // Its result is not needed: a file that fails ends that slot only.
        // The paths are UTF-8, on Windows too, where a plain string would be read as the ANSI
        // code page.
        (void)SendSettingFile(controllerOfSlot(slot),
                              std::filesystem::path(std::u8string(path.begin(), path.end())),
                              context);
    }
    return lastSlot;
}

}  // namespace zep3d::viewer
