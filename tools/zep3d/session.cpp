// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening the selected board and bounding every call into the library.
#include "session.h"

#include <csignal>
#include <cstdio>

#include "client/board_holder.h"
#include "client/limits.h"
#include "errors.h"

namespace zep3d::tool {
namespace {

// Opens the board the command line selects and turns failed calls into the tool's exceptions. A
// signal only sets this flag; the session's limits hand a reader of it to the host layer, and
// Session::Watched tests it before each call. The constructor and both Fail overloads end in
// ThrowFailure, which picks the exception type from the failure kind. InstallInterruptHandler has
// to run before Ctrl-C has this effect.
volatile std::sig_atomic_t interruptFlag = 0;

// Storing to a volatile sig_atomic_t is among the few things a signal handler may do; printing or
// throwing here would not be allowed.
extern "C" void OnInterrupt(int) { interruptFlag = 1; }

constexpr std::chrono::milliseconds kDefaultTimeout{10'000};

}  // namespace

std::string ResultText(uint32_t result) { return client::Describe(result); }

// The flags stay zero, so the handler remains installed after the first signal and blocking system
// calls may return EINTR instead of restarting. SIGTERM takes the same path as Ctrl-C.
void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interruptFlag != 0; }
void ClearInterrupt() { interruptFlag = 0; }

// Without the option the bound is the 10-second default; an explicit 0 removes it.
std::optional<std::chrono::milliseconds> TimeoutOf(const Arguments& args) {
    const auto text = args.Value("timeout");
    if (!text) return kDefaultTimeout;
    const double seconds = ParseSeconds(*text, "time-out", client::kLargestTimeoutSeconds);
    if (seconds == 0) return std::nullopt;
    // Adding a half rounds to the nearest millisecond: 0.0016 s gives 2, where plain truncation
    // would give 1.
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 + 0.5));
}

client::LibraryPool& ToolPool() {
    // Built on the first call and kept until the program ends, so all callers get the same pool.
    static client::LibraryPool pool({&client::Slot1Library()});
    return pool;
}

client::BoardSelector SelectorOf(const Arguments& args) {
    client::BoardSelector selector;
    const auto number = args.Value("board");
    const auto position = args.Value("position");
    // With neither option both fields stay unset, which SelectionName reports as position 0.
    if (number && position) throw UsageError("give --board or --position, not both");
    if (number) selector.boardNumber = ParseNumber(*number, "board number", client::kLargestBoardNumber);
    if (position) selector.position = ParseNumber(*position, "position", client::kLargestPosition);
    return selector;
}

std::string SelectionName(const Arguments& args) {
    const client::BoardSelector selector = SelectorOf(args);
    if (selector.boardNumber) return "board " + std::to_string(*selector.boardNumber);
    return "position " + std::to_string(selector.position.value_or(0));
}

namespace {

// The tool's failure line; after a time-out it also gives what the library said.
[[noreturn]] void ThrowFailure(const std::string& what, uint32_t result, client::FailureKind kind,
                               std::optional<std::chrono::milliseconds> timeout) {
    const std::string text = client::DescribeFailure(what, result, kind, timeout);
    switch (kind) {
        case client::FailureKind::kInterrupted:
        case client::FailureKind::kCancelled:
            throw Interruption(text);
        case client::FailureKind::kTimedOut:
            throw Failure(text + ": " + ResultText(result));
        case client::FailureKind::kResult:
            break;
    }
    throw Failure(text);
}

}  // namespace

Session::Session(const Arguments& args) {
    client::SessionLimits limits;
    limits.timeout = TimeoutOf(args);
    limits.interrupted = [] { return Interrupted(); };
    uint32_t result = 0;
    client::FailureKind failure{};
    // Open returns null on failure and explains it through the last two arguments.
    session_ = client::BoardSession::Open(ToolPool(), SelectorOf(args), limits, result, failure);
    if (session_) return;
    // If no holder can be found, control falls through to the general message below.
    if (result == ZEP3D_ERR_IN_USE && failure == client::FailureKind::kResult) {
        // Another program holds it: say which.
        if (const auto holder = client::BoardHolder(ToolPool(), SelectorOf(args))) {
            throw Failure("opening " + SelectionName(args) + ": in use by " + *holder);
        }
    }
    ThrowFailure("opening " + SelectionName(args), result, failure, limits.timeout);
}

// Needs an open session to classify the result, which is why the constructor calls ThrowFailure
// directly.
void Session::Fail(const std::string& what, uint32_t result) {
    Fail(what, result, session_->FailureOf(result));
}

void Session::Fail(const std::string& what, uint32_t result, client::FailureKind kind) {
    ThrowFailure(what, result, kind, session_->Timeout());
}

}  // namespace zep3d::tool
