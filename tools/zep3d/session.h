// SPDX-License-Identifier: LGPL-2.1-or-later
// The board a subcommand works on: the host layer's board session, opened through the slot-1
// build with the selection of the command line, every call bounded by the time-out and by Ctrl-C;
// failures become the tool's Failure and Interruption.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "arguments.h"
#include "client/board_session.h"
#include "errors.h"

namespace zep3d::tool {

// Ctrl-C: the first press asks the running command to stop (and ends a record wait); the
// handler only sets a flag.
void InstallInterruptHandler();
bool Interrupted();
// Forgets a press that a command has dealt with (a record wait that Ctrl-C ended).
void ClearInterrupt();

// How long one board call or one wait for a frame may take; nothing: no bound.
std::optional<std::chrono::milliseconds> TimeoutOf(const Arguments& args);

// The library build the tool uses, shared by every subcommand.
client::LibraryPool& ToolPool();

class Session {
public:
    // Opens the board the options select (--board N, --position P, else position 0).
    explicit Session(const Arguments& args);

    const client::Library& GetLibrary() const { return session_->GetLibrary(); }
    const client::Board& GetBoard() const { return session_->GetBoard(); }
    client::BoardSession& GetBoardSession() { return *session_; }
    std::string Name() const { return session_->Name(); }

    // Runs one library call under the watchdog and turns anything but success into a Failure
    // naming `what` (or an Interrupted). Returns the call's result when it succeeded.
    template <typename Call>
    uint32_t Check(const std::string& what, Call&& call) {
        const uint32_t result = Watched(std::forward<Call>(call));
        if (result != ZEP3D_OK) Fail(what, result);
        return result;
    }
    // The same without the check: the caller looks at the result.
    template <typename Call>
    uint32_t Watched(Call&& call) {
        if (Interrupted()) throw Interruption("interrupted");
        return session_->Watched(std::forward<Call>(call));
    }
    // Throws the Failure (or Interrupted) for a call that returned `result`.
    [[noreturn]] void Fail(const std::string& what, uint32_t result);
    // The same for a call whose failure is known already (a frame source's step).
    [[noreturn]] void Fail(const std::string& what, uint32_t result, client::FailureKind kind);
    std::optional<std::chrono::milliseconds> Timeout() const { return session_->Timeout(); }

private:
    std::unique_ptr<client::BoardSession> session_;
};

// The library's result in words for a failure line (client::Describe: a code carried in
// ZEP3D_ERR_DEVICE is one of the system errors the library's transports report, or else the
// status word the board refused the command with).
std::string ResultText(uint32_t result);

// Names the selected board in messages: "board 2", "position 1", "position 0".
std::string SelectionName(const Arguments& args);
client::BoardSelector SelectorOf(const Arguments& args);

}  // namespace zep3d::tool
