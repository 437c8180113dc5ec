// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening the board an element asks for: a board session of the host layer on a free library
// build of this process, in the process's one device directory, with a failure told in a
// sentence that names the board.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/board_session.h"
#include "client/directory_hold.h"

namespace zep3d::gst {

enum class BoardClass { kAny, kPrimary, kSinglePair };

struct BoardRequest {
    std::optional<uint32_t> boardNumber;  // none: the board at `position`
    uint32_t position = 0;
    BoardClass boardClass = BoardClass::kAny;
    std::string deviceDir;                   // empty: the library's own choice
    std::chrono::seconds timeout{0};         // each call of the open; zero: no bound
};

enum class OpenFailure { kNotFound, kBusy, kSettings, kFailed };

// An open board and its hold on the process's device directory; its calls are watched by its
// session (a flush cancels them), and closing it gives its build back to the process.
class OpenedBoard {
public:
    OpenedBoard(std::unique_ptr<client::DirectoryHold> directory,
                std::unique_ptr<client::BoardSession> session)
        : directory_(std::move(directory)), session_(std::move(session)) {}

    client::BoardSession& Session() { return *session_; }

private:
    std::unique_ptr<client::DirectoryHold> directory_;  // released after the board is closed
    std::unique_ptr<client::BoardSession> session_;
};

// The session's limits for an element: calls bounded by `timeout` (zero: none), a cancel for a
// flush aborts a call still running after a grace period.
client::SessionLimits ElementLimits(std::chrono::seconds timeout);

std::unique_ptr<OpenedBoard> OpenBoard(const BoardRequest& request, std::string& message,
                                       OpenFailure& failure);

}  // namespace zep3d::gst
