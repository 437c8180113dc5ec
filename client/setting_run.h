// SPDX-License-Identifier: LGPL-2.1-or-later
// Running a setting-file script against any board: the lines of a file become I2C writes and
// pauses through two small functions, so the viewer and the command-line tool share one sender.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <span>
#include <string>

namespace zep3d::client {

// The longest pause one wait line gets; a longer one is cut to it, so that a mistyped figure
// cannot freeze a program for days.
inline constexpr std::chrono::milliseconds kLongestSettingWait{60'000};

// One I2C write of a data line: the slave address and the bytes behind it (register address
// first). Returns the library's result code.
using SettingWrite =
    std::function<std::uint32_t(std::uint8_t slave, std::span<const std::uint8_t> bytes)>;
// One pause of a wait line, already cut to kLongestSettingWait; false ends the script there.
using SettingPause = std::function<bool(std::chrono::milliseconds wait)>;

struct SettingRunOutcome {
    enum class Ending { kCompleted, kWriteFailed, kStopped };
    Ending ending = Ending::kCompleted;
    std::uint32_t result = 1;  // the failing write's result (kWriteFailed)
    std::string failedLine;    // that line as messages quote it: lower case, line end kept
    std::size_t writes = 0;    // writes that succeeded
    std::size_t skipped = 0;   // data lines without a usable number, not sent
};

// Runs the script of `file` (read as SettingFileReader reads it): waits pause through `pause`,
// data lines become one `write` each, lines without a usable number are skipped (a guessed write
// could do harm), and the first failing write ends the script (the lines before it stay applied).
SettingRunOutcome RunSettingScript(std::istream& file, const SettingWrite& write,
                                   const SettingPause& pause);

}  // namespace zep3d::client
