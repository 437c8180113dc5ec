// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening, listing and closing boards; bounded calls on the worker.
#include "python/board_session.h"

#include <pybind11/pybind11.h>

#include <utility>

#include "client/board_holder.h"
#include "python/errors.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;
using client::DirectoryRefusal;

// Holds the requested directory, or raises ValueError saying why not.
std::unique_ptr<client::DirectoryHold> HoldDirectory(const DirectoryRequest& request,
                                                     DirectoryRefusal& refusal) {
    std::string message;
    auto hold = client::HoldDirectory(request, refusal, message);
    // A null hold is returned for a missing class alone, and each caller decides what that means:
    // ListBoards gives an empty list, the constructor raises a no-device failure. Every other
    // refusal becomes a ValueError.
    if (hold || refusal == DirectoryRefusal::kClassMissing) return hold;
    if (refusal == DirectoryRefusal::kBothClasses) message += ": give interface_class";
    throw py::value_error(message);
}

}  // namespace

std::vector<ListedBoardInfo> ListBoards(const DirectoryRequest& request) {
    // The hold stays alive to the end of the function, because the enumeration needs the directory
    // and the result takes its class from it.
    DirectoryRefusal refusal{};
    const auto hold = HoldDirectory(request, refusal);
    if (!hold) return {};  // no board of the class asked for
    client::LibraryPool& pool = client::LibraryPool::AllSlots();
    // Listing needs a library build of its own, so it fails with an in-use error when the pool has
    // none left, even though no board is to be opened.
    const client::Library* taken = pool.Take();
    if (taken == nullptr)
        throw BoardFailure(BoardFailure::Kind::kResult,
                           "listing the boards: the four library builds of this process drive "
                           "four boards already",
                           ZEP3D_ERR_IN_USE);
    uint32_t result = 0;
    std::vector<client::ListedBoard> boards;
    {
        // The enumeration may block, so other Python threads run meanwhile. The results are looked
        // at after this scope, with the GIL held again.
        py::gil_scoped_release release;
        // A stalled board would hold the enumeration's status query: bound it.
        client::ScopedCallWatch watch(*taken, client::kCloseBound * 4, client::kCloseBound);
        boards = client::ListBoardsWithOpenMarks(pool, result, taken);
    }
    // Finding no device is a normal answer, not an error; the loop below then runs over whatever
    // was returned.
    if (result != ZEP3D_OK && result != ZEP3D_ERR_NO_DEVICE)
        throw BoardFailure(BoardFailure::Kind::kResult, "listing the boards", result);
    std::vector<ListedBoardInfo> listed;
    for (const auto& board : boards) {
        // Each build keeps its own open marks: the pool knows what this process holds.
        const bool inUse = board.openMode1.value_or(false) || board.openMode2.value_or(false) ||
                           pool.HoldsBoard(board.boardNumber);
        listed.push_back({board.boardNumber, board.position, hold->Class(), inUse});
    }
    return listed;
}

BoardSession::BoardSession(const DirectoryRequest& directory, const client::BoardSelector& selector,
                           std::optional<Milliseconds> timeout)
    : timeout_(timeout) {
    // Used in the error texts: number 7 gives "board 7", and a selector with neither number nor
    // position gives "the board at position 0".
    const std::string wanted =
        selector.boardNumber
            ? "board " + std::to_string(*selector.boardNumber)
            : "the board at position " + std::to_string(selector.position.value_or(0));
    DirectoryRefusal refusal{};
    directory_ = HoldDirectory(directory, refusal);
    if (!directory_)
        throw BoardFailure(BoardFailure::Kind::kResult,
                           "opening " + wanted + ": no board of that interface class",
                           ZEP3D_ERR_NO_DEVICE);
    interfaceClass_ = directory_->Class();
    client::SessionLimits limits;
    limits.timeout = timeout_;
    // The session keeps this callback and with it the address of this object, which therefore must
    // not move. worker_ is declared first and so destroyed last, which keeps the callback valid
    // while the session closes.
    limits.interrupted = [this] { return worker_.Cancelled(); };
    uint32_t result = 0;
    client::FailureKind failure{};
    // Opening goes through the worker so that Ctrl-C can end it; in that case the signal's
    // exception leaves the constructor here. Otherwise result and failure are set by the time this
    // returns.
    RunOnWorker([&] {
        session_ = client::BoardSession::Open(client::LibraryPool::AllSlots(), selector, limits,
                                              result, failure);
    });
    if (session_) return;
    directory_.reset();
    // In use has two causes, and this one is tested first: no free build means this process has
    // reached its own limit. With a build still free, the board itself is taken, and the code
    // below tries to name its holder.
    if (result == ZEP3D_ERR_IN_USE && client::LibraryPool::AllSlots().FreeCount() == 0)
        throw BoardFailure(BoardFailure::Kind::kResult,
                           "opening a board: the four library builds of this process drive four "
                           "boards already",
                           ZEP3D_ERR_IN_USE);
    if (failure == client::FailureKind::kTimedOut)
        throw BoardFailure(BoardFailure::Kind::kTimedOut,
                           "opening " + wanted + ": no answer within the time-out (" +
                               std::to_string(timeout_ ? timeout_->count() : 0) + " ms)",
                           result);
    std::string holder;
    // The holder is added only if it can be found; otherwise the message goes out with an empty
    // holder.
    if (result == ZEP3D_ERR_IN_USE) {
        if (const auto named = client::BoardHolder(client::LibraryPool::AllSlots(), selector)) {
            holder = " by " + *named;
        }
    }
    throw BoardFailure(BoardFailure::Kind::kResult, "opening " + wanted, result, holder);
}

BoardSession::~BoardSession() {
    // Finalised by Python without the GIL released: close here without Python calls.
    session_.reset();
}

// Closing twice is harmless, as the second call finds no session and returns.
void BoardSession::Close() {
    if (session_ == nullptr) return;
    // The callback is taken out before it is called, so it runs once at most. It runs while the
    // session is still open and without the GIL, so it must take the GIL before touching Python
    // objects.
    const auto before = std::exchange(beforeClose, nullptr);
    py::gil_scoped_release release;
    if (before) before();
    session_.reset();  // each closing call bounded
    // The directory is let go only after the session has ended, since a process is bound to one
    // directory while a board is open.
    directory_.reset();
}

// The single test for a closed board: Work and GetClientSession go through it, so they raise
// kClosed rather than follow a null pointer.
const client::Board& BoardSession::GetBoard() const {
    if (session_ == nullptr)
        throw BoardFailure(BoardFailure::Kind::kClosed, "the board is closed",
                           ZEP3D_ERR_NOT_INITIALIZED);
    return session_->GetBoard();
}

client::BoardSession& BoardSession::GetClientSession() {
    (void)GetBoard();  // raises when closed
    return *session_;
}

// The stored value is what Check uses by default, so it changes along with the session's own
// limit. On a closed board only the stored value changes.
void BoardSession::SetTimeout(std::optional<Milliseconds> timeout) {
    timeout_ = timeout;
    if (session_) session_->SetTimeout(timeout);
}

void BoardSession::Work(const std::function<void(const client::Library&)>& work) {
    // Fetched on the calling thread, so a closed board raises before the worker is involved.
    const client::Library& library = GetBoard().GetLibrary();
    RunOnWorker([&] { work(library); });
}

// Runs work on the calling thread while holding the turn that Run takes, so the two exclude each
// other. WorkCancelled is not caught here and reaches the caller.
void BoardSession::WorkHere(const std::function<void()>& work) {
    const auto turn = worker_.TakeTurn();
    work();
}

// WorkCancelled only unwinds the work and stops here; other exceptions are carried by the worker
// to the calling thread and rethrown there.
void BoardSession::RunOnWorker(const std::function<void()>& work) {
    worker_.Run([&] {
        try {
            work();
        } catch (const WorkCancelled&) {
            // Run raises the signal handler's exception.
        }
    });
}

uint32_t BoardSession::Watched(const std::function<uint32_t()>& call,
                               std::optional<Milliseconds> limit) {
    // Tested before each call, so work made of several calls starts no further one after Ctrl-C.
    if (Cancelled()) throw WorkCancelled{};
    return GetClientSession().Watched(call, limit);
}

uint32_t BoardSession::Check(const std::string& what, const std::function<uint32_t()>& call) {
    return Check(what, call, timeout_);
}

// Returns only ZEP3D_OK, since any other result throws in Fail.
uint32_t BoardSession::Check(const std::string& what, const std::function<uint32_t()>& call,
                             std::optional<Milliseconds> limit) {
    const uint32_t result = Watched(call, limit);
    if (result != ZEP3D_OK) Fail(what, result);
    return result;
}

void BoardSession::Fail(const std::string& what, uint32_t result) {
    Fail(what, result, GetClientSession().FailureOf(result));
}

// Interruption and cancellation both become WorkCancelled, a time-out gets the session's own
// wording, and a plain result keeps what and the code.
void BoardSession::Fail(const std::string& what, uint32_t result, client::FailureKind kind) {
    switch (kind) {
        case client::FailureKind::kInterrupted:
        case client::FailureKind::kCancelled:
            throw WorkCancelled{};
        case client::FailureKind::kTimedOut:
            throw BoardFailure(BoardFailure::Kind::kTimedOut,
                               GetClientSession().FailureText(what, result, kind), result);
        case client::FailureKind::kResult:
            break;
    }
    throw BoardFailure(BoardFailure::Kind::kResult, what, result);
}

// A remembered type is returned without a board call. A type read from the board is not stored, so
// later calls read it again until RememberPictureType sets one. No answer is treated as
// cancellation.
int32_t BoardSession::PictureType() {
    if (pictureType_) return *pictureType_;
    if (Cancelled()) throw WorkCancelled{};
    const std::optional<int32_t> type = GetClientSession().ReadPictureType();
    if (!type) throw WorkCancelled{};
    return *type;
}

}  // namespace zep3d::python
