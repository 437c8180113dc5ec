// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening boards for elements.
#include "board_opener.h"

#include <cctype>

#include "client/board_holder.h"

namespace zep3d::gst {
namespace {

using namespace std::chrono_literals;

// A call still running this long after a cancel is taken to be stuck.
constexpr auto kCancelGrace = 200ms;
// A stuck call is reset again at this pace until it returns (a reset may land just before the
// call reaches the board).
constexpr auto kResetPeriod = 100ms;

// Tests whether a number is present, not its value: number 0 gives "board 0", and no number with
// position 2 gives "the board at position 2".
std::string Wanted(const BoardRequest& request) {
    if (request.boardNumber) return "board " + std::to_string(*request.boardNumber);
    return "the board at position " + std::to_string(request.position);
}

// Element messages are sentences.
std::string Sentence(std::string text) {
    // The cast keeps bytes above 127, as in UTF-8 text, from reaching toupper as negative values,
    // which is undefined.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

client::SessionLimits ElementLimits(std::chrono::seconds timeout) {
    client::SessionLimits limits;
    // Zero or a negative count leaves the limits' own default in place.
    if (timeout.count() > 0) limits.timeout = timeout;
    limits.resetPeriod = kResetPeriod;
    limits.cancelGrace = kCancelGrace;
    return limits;
}

// Takes the directory hold, then looks for a free build, then opens the session. Each failure
// returns null with `message` and `failure` set; on success `failure` is left as the caller passed
// it.
std::unique_ptr<OpenedBoard> OpenBoard(const BoardRequest& request, std::string& message,
                                       OpenFailure& failure) {
    client::DirectoryRequest directoryRequest;
    if (!request.deviceDir.empty()) directoryRequest.deviceDir = request.deviceDir;
    if (request.boardClass != BoardClass::kAny)
        directoryRequest.interfaceClass = request.boardClass == BoardClass::kPrimary
                                              ? client::InterfaceClass::kPrimary
                                              : client::InterfaceClass::kSinglePair;
    client::DirectoryRefusal refusal{};
    auto directory = client::HoldDirectory(directoryRequest, refusal, message);
    if (!directory) {
        message = Sentence(message);
        // Only a missing class counts as not found; the other refusals, a missing directory among
        // them, are reported as settings errors.
        failure = refusal == client::DirectoryRefusal::kClassMissing ? OpenFailure::kNotFound
                                                                     : OpenFailure::kSettings;
        if (refusal == client::DirectoryRefusal::kBothClasses) message += "; set the class property";
        return nullptr;
    }
    client::LibraryPool& pool = client::LibraryPool::AllSlots();
    // Checked before the open so that a full pool gets its own message instead of one about who
    // holds the wanted board.
    if (pool.FreeCount() == 0) {
        message = "Cannot open " + Wanted(request) +
                  ": the four library builds of this process drive four boards already";
        failure = OpenFailure::kBusy;
        return nullptr;
    }
    client::BoardSelector selector;
    // The selector gets a number or a position, not both; a position given along with a number is
    // ignored.
    if (request.boardNumber) {
        selector.boardNumber = request.boardNumber;
    } else {
        selector.position = request.position;
    }
    uint32_t result = 0;
    client::FailureKind kind{};
    auto session =
        client::BoardSession::Open(pool, selector, ElementLimits(request.timeout), result, kind);
    // The hold is moved only once a session exists: on failure it stays here, and `folder` below
    // refers into it.
    if (session) return std::make_unique<OpenedBoard>(std::move(directory), std::move(session));
    const std::string& folder = directory->Directory();
    // A time-out is told by `kind` and handled before `result` is looked at. With a timeout of 5
    // the message ends in "no answer within 5 s".
    if (kind == client::FailureKind::kTimedOut) {
        message = "Cannot open " + Wanted(request) + " of " + folder +
                  ": no answer within " + std::to_string(request.timeout.count()) + " s";
        failure = OpenFailure::kFailed;
        return nullptr;
    }
    switch (result) {
        case ZEP3D_ERR_NO_DEVICE:
            message = (request.boardNumber
                           ? "No board " + std::to_string(*request.boardNumber)
                           : "No board at position " + std::to_string(request.position)) +
                      " in " + folder;
            failure = OpenFailure::kNotFound;
            break;
        case ZEP3D_ERR_IN_USE: {
            // The holder is looked up after the open has failed, so it may be unknown by then; the
            // general wording covers that.
            const auto holder = client::BoardHolder(pool, selector);
            message = "Cannot open " + Wanted(request) + " of " + folder + ": in use by " +
                      holder.value_or("another element or program");
            failure = OpenFailure::kBusy;
            break;
        }
        default:
            message = "Cannot open " + Wanted(request) + " of " + folder + ": " +
                      client::Describe(result);
            failure = OpenFailure::kFailed;
            break;
    }
    return nullptr;
}

}  // namespace zep3d::gst
