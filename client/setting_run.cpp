// SPDX-License-Identifier: LGPL-2.1-or-later
// Running a setting-file script through a write and a pause function.
#include "setting_run.h"

#include <algorithm>

#include "setting_script.h"

namespace zep3d::client {

// Pulls pieces from SettingFileReader, parses each with ParseSettingLine and hands the outcome to
// `pause` or `write` in file order. It ends at the end of the input, when `pause` returns false,
// or at the first write whose result is not 1. Pieces of kind kIgnored leave no trace in the
// outcome, while kInvalid ones only raise `skipped`.
SettingRunOutcome RunSettingScript(std::istream& file, const SettingWrite& write,
                                   const SettingPause& pause) {
    SettingRunOutcome outcome;
    SettingFileReader reader(file);
    for (std::string line; reader.NextLine(line);) {
        const SettingLine parsed = ParseSettingLine(line);
        if (parsed.kind == SettingLineKind::kWait) {
            const auto wait =
                std::min(std::chrono::milliseconds(parsed.waitMilliseconds), kLongestSettingWait);
            if (!pause(wait)) {
                outcome.ending = SettingRunOutcome::Ending::kStopped;
                break;
            }
            continue;
        }
        if (parsed.kind == SettingLineKind::kInvalid) ++outcome.skipped;
        if (parsed.kind != SettingLineKind::kData) continue;
        const std::span<const std::uint8_t> data = parsed.data();
        if (data.empty()) continue;  // a data line always has its slave; never guess one
        const std::uint32_t result = write(data[0], data.subspan(1));
        // 1 is the value of ZEP3D_OK; this code does not include the library's header.
        if (result != 1) {
            outcome.ending = SettingRunOutcome::Ending::kWriteFailed;
            outcome.result = result;
            // Cut at the first NUL, as the parser does, so the message quotes only what was
            // parsed.
            outcome.failedLine = LowerCaseAscii(std::string_view(line).substr(0, line.find('\0')));
            break;
        }
        ++outcome.writes;
    }
    return outcome;
}

}  // namespace zep3d::client
