// SPDX-License-Identifier: LGPL-2.1-or-later
// One open board with watched calls.
#include "client/board_session.h"

#include <span>

#include "client/command_setting.h"
#include "client/register_block.h"

namespace zep3d::client {

// Keeps one board open on a build of its own and runs library calls under a watchdog armed for the
// length of each call. Open builds the session before the board, so the enumeration and the open
// are already watched; the destructor watches the close as well. Why a call failed is worked out
// afterwards from what the watchdog fired for, so FailureOf has to be asked before the next
// watched call. The watchdog is built from `limits_`, not from the moved-from parameter, which
// relies on `limits_` being declared first.
BoardSession::BoardSession(const Library& library, SessionLimits limits)
    : limits_(std::move(limits)),
      watchdog_(library, limits_.interrupted, limits_.resetPeriod) {}

std::unique_ptr<BoardSession> BoardSession::Open(LibraryPool& pool, const BoardSelector& selector,
                                                 SessionLimits limits, uint32_t& result,
                                                 FailureKind& failure) {
    failure = FailureKind::kResult;
    const Library* taken = pool.Take();
    if (taken == nullptr) {
        result = ZEP3D_ERR_IN_USE;  // every build of this process drives a board already
        return nullptr;
    }
    std::unique_ptr<BoardSession> session(new BoardSession(*taken, std::move(limits)));
    {
        // A stalled board would hold the enumeration's status query too.
        auto watch = session->watchdog_.Arm(session->limits_.timeout);
        session->board_ = Board::Open(pool, selector, result, taken);  // gives `taken` back
    }
    if (!session->board_) {
        // The watch has ended with the scope above, while the session, and with it the watchdog's
        // reason, still exists. Without a board the destructor then has nothing to close.
        failure = session->FailureOf(result);
        return nullptr;
    }
    return session;
}

BoardSession::~BoardSession() {
    if (!board_) return;
    auto watch = watchdog_.Arm(kCloseBound);
    // Closed here, while `watch` is still armed; left to the member's own destruction, the close
    // would run after the watch had gone.
    board_.reset();
}

uint32_t BoardSession::Watched(const std::function<uint32_t()>& call) {
    return Watched(call, limits_.timeout);
}

uint32_t BoardSession::Watched(const std::function<uint32_t()>& call,
                               std::optional<Milliseconds> limit) {
    auto watch = watchdog_.Arm(limit);
    return call();
}

CallOutcome BoardSession::Call(const std::function<uint32_t()>& call) {
    if (Interrupted()) {
        return {ZEP3D_OK,
                watchdog_.Cancelled() ? FailureKind::kCancelled : FailureKind::kInterrupted};
    }
    const uint32_t result = Watched(call);
    // The result decides first: a call that returned ZEP3D_OK counts as done even if the watchdog
    // fired just as it finished.
    return {result, result == ZEP3D_OK ? FailureKind::kResult : FailureOf(result)};
}

// The callback may be empty, and calling an empty std::function throws, hence the test before it.
bool BoardSession::Interrupted() const {
    return watchdog_.Cancelled() || (limits_.interrupted && limits_.interrupted());
}

FailureKind BoardSession::FailureOf(uint32_t result) const {
    // The watchdog's own reason goes first, so a call it timed out stays kTimedOut even if the
    // program is interrupted a moment later.
    switch (watchdog_.Fired()) {
        case CallWatchdog::Reason::kInterrupted:
            return FailureKind::kInterrupted;
        case CallWatchdog::Reason::kCancelled:
            return FailureKind::kCancelled;
        case CallWatchdog::Reason::kTimedOut:
            return FailureKind::kTimedOut;
        case CallWatchdog::Reason::kNone:
            break;
    }
    // A call that failed while the program was being interrupted was most likely ended by it.
    if (result != ZEP3D_OK && limits_.interrupted && limits_.interrupted())
        return FailureKind::kInterrupted;
    return FailureKind::kResult;
}

std::string BoardSession::FailureText(const std::string& what, uint32_t result) const {
    return FailureText(what, result, FailureOf(result));
}

std::string BoardSession::FailureText(const std::string& what, uint32_t result,
                                      FailureKind kind) const {
    return DescribeFailure(what, result, kind, limits_.timeout);
}

// `result` reaches the text only for kResult; in the other cases the code merely reflects that the
// call was cut short. With a time-out of 250 the text ends in "(250 ms)".
std::string DescribeFailure(const std::string& what, uint32_t result, FailureKind kind,
                            std::optional<Milliseconds> timeout) {
    switch (kind) {
        case FailureKind::kTimedOut:
            return what + ": no answer within the time-out (" +
                   std::to_string(timeout ? timeout->count() : 0) + " ms)";
        case FailureKind::kInterrupted:
        case FailureKind::kCancelled:
            return what + ": interrupted";
        case FailureKind::kResult:
            break;
    }
    return what + ": " + Describe(result);
}

std::optional<int32_t> BoardSession::ReadPictureType() {
    uint8_t mode = 0;
    const auto address = RegisterAddressBytes(kInputModeRegisterAddress, false);
    const uint32_t result = Watched([&] {
        return ReadRegisters(GetLibrary(), kBoardControllerSlave, address, std::span(&mode, 1));
    });
    // Only an interruption or a cancel gives nothing here. A refusal or a time-out goes on to the
    // UYVY default, so `mode` is used only after a successful read.
    if (result != ZEP3D_OK && FailureOf(result) != FailureKind::kResult &&
        FailureOf(result) != FailureKind::kTimedOut) {
        return std::nullopt;
    }
    // A board without the register streams UYVY.
    return result == ZEP3D_OK ? PictureTypeOfInputMode(mode) : ZEP3D_PICTURE_UYVY;
}

}  // namespace zep3d::client
