// SPDX-License-Identifier: LGPL-2.1-or-later
// A setting file sent to a board session as the tool and the Python module send it: the file read
// whole within its bound, its script run with watched writes and the session's pauses, and the
// line that says where a failing file stopped.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "client/board_session.h"
#include "client/setting_run.h"
#include "files/bounded_read.h"

namespace zep3d::client {

// A setting file is a few hundred lines; anything this large is not one.
inline constexpr std::size_t kLargestSettingFile = 16 * 1024 * 1024;

// Reads a setting file whole, at most kLargestSettingFile bytes.
files::ReadResult ReadSettingFile(const std::string& path);
// "reading PATH: " and why the read failed, for a front end's message.
std::string SettingFileReadFailure(const std::string& path, const files::ReadResult& read);

struct SettingTransfer {
    SettingRunOutcome run;  // kStopped also when a write was not made or ended by an interruption
    FailureKind failure = FailureKind::kResult;  // why the failing write failed (kWriteFailed)

    // The failure line: "PATH: line 'THE LINE' (after N writes)", the line without its end.
    std::string FailureLine(const std::string& path) const;
};

// Runs the setting file `file` on the session's board: each data line one watched I2C block
// write, each wait line a pause of the session (an interruption or a cancel ends it), the first
// failing write the end (the lines before it stay applied).
SettingTransfer SendSettingScript(BoardSession& session, std::istream& file);

}  // namespace zep3d::client
