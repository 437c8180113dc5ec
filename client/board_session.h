// SPDX-License-Identifier: LGPL-2.1-or-later
// One open board as every front end drives it: opened by number or position on a build of its
// own, every call watched by the call watchdog (a time-out, the program's interruption, a cancel),
// the reason when a call was given up, the picture type the board's input mode gives, and the
// close. Front ends add only their own terms (errors, threads, arguments).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/board.h"
#include "client/call_watchdog.h"

namespace zep3d::client {

using Milliseconds = std::chrono::milliseconds;

// How a session bounds its calls.
struct SessionLimits {
    std::optional<Milliseconds> timeout;  // each watched call and each wait; none: no bound
    std::function<bool()> interrupted;    // polled while a call or a pause runs; may be empty
    Milliseconds resetPeriod{20};         // a call that stays stuck is reset again this often
    Milliseconds cancelGrace{200};        // after Cancel, a running call gets this long
};

// What a failed watched call means.
enum class FailureKind { kResult, kTimedOut, kInterrupted, kCancelled };

// Closing a board that has stalled waits no longer than this for each of its calls.
inline constexpr Milliseconds kCloseBound{500};

// One call of a recipe: its result and, after a failure, why it failed. A call the session was
// interrupted or cancelled before is not made (result ZEP3D_OK, failure kInterrupted or
// kCancelled).
struct CallOutcome {
    uint32_t result = ZEP3D_OK;
    FailureKind failure = FailureKind::kResult;
    bool Ok() const { return result == ZEP3D_OK && failure == FailureKind::kResult; }
    bool Interrupted() const {
        return failure == FailureKind::kInterrupted || failure == FailureKind::kCancelled;
    }
};

class BoardSession {
public:
    // Takes a free build of `pool`, finds the board and opens it, the enumeration and the open
    // watched. Null on failure, with the library's code in `result` (ZEP3D_ERR_IN_USE also when
    // every build of the pool is taken) and FailureOf(result) saying why.
    static std::unique_ptr<BoardSession> Open(LibraryPool& pool, const BoardSelector& selector,
                                              SessionLimits limits, uint32_t& result,
                                              FailureKind& failure);
    // Closes the board, each call bounded by kCloseBound.
    ~BoardSession();
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    const Library& GetLibrary() const { return board_->GetLibrary(); }
    const Board& GetBoard() const { return *board_; }
    // "board 2 (position 1)".
    std::string Name() const { return board_->Name(); }
    std::optional<Milliseconds> Timeout() const { return limits_.timeout; }
    void SetTimeout(std::optional<Milliseconds> timeout) { limits_.timeout = timeout; }

    // Runs one library call under the watchdog, bounded by the time-out (or by `limit`). Returns
    // its result; after a failure, FailureOf tells what it means.
    uint32_t Watched(const std::function<uint32_t()>& call);
    uint32_t Watched(const std::function<uint32_t()>& call, std::optional<Milliseconds> limit);
    // A watched call as the host layer's recipes make it: not made once the session is
    // interrupted or cancelled; a failure's reason asked at once.
    CallOutcome Call(const std::function<uint32_t()>& call);
    // Why the last watched call that returned `result` failed.
    FailureKind FailureOf(uint32_t result) const;
    // DescribeFailure with the session's time-out.
    std::string FailureText(const std::string& what, uint32_t result) const;
    std::string FailureText(const std::string& what, uint32_t result, FailureKind kind) const;
    // Whether the program was interrupted or the session cancelled.
    bool Interrupted() const;

    // For a flush: pauses end at once, a watched call still running after the grace is aborted,
    // until Resume.
    void Cancel() { watchdog_.Cancel(limits_.cancelGrace); }
    void Resume() { watchdog_.Resume(); }
    bool Cancelled() const { return watchdog_.Cancelled(); }
    // Sleeps; false, as soon as it happens, when the session is cancelled or interrupted.
    bool Pause(std::chrono::steady_clock::duration duration) { return watchdog_.Pause(duration); }

    // The picture type the board's input mode register gives: UYVY-16 with the 16-bit input bit
    // set, else UYVY (also for a board without the register). Nothing when the read was
    // interrupted or cancelled.
    std::optional<int32_t> ReadPictureType();

private:
    BoardSession(const Library& library, SessionLimits limits);

    SessionLimits limits_;
    CallWatchdog watchdog_;
    std::unique_ptr<Board> board_;  // closed before the watchdog goes
};

// A sentence for a failed call: "WHAT: no answer within the time-out (N ms)", "WHAT:
// interrupted", or "WHAT: " and the library's result in words.
std::string DescribeFailure(const std::string& what, uint32_t result, FailureKind kind,
                            std::optional<Milliseconds> timeout);

}  // namespace zep3d::client
