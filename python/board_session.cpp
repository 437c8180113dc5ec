// Opening, listing and closing boards; bounded calls on the worker.
#include "python/board_session.h"

#include <pybind11/pybind11.h>

#include <cstring>
#include <thread>

#include "client/board_information.h"
#include "client/command_setting.h"
#include "client/register_block.h"
#include "python/errors.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;
using client::InterfaceClass;

// Closing a board that has stalled waits no longer than this for each of its calls.
constexpr Milliseconds kCloseBound{500};
constexpr std::chrono::milliseconds kPauseStep{10};

// The directory the open boards of this process live in, and the class view in use. Guarded by
// the GIL: only the interpreter's threads open and close boards.
int openBoards = 0;
std::string directoryInUse;
std::optional<client::ClassView> classView;

// Points the library at the requested directory (or a class view of it) and gives the class its
// boards have. Raises ValueError when it cannot.
InterfaceClass PrepareDirectory(const DirectoryRequest& request) {
    const std::string directory = request.deviceDir.value_or(
        classView && openBoards > 0 ? directoryInUse : client::CurrentDeviceDirectory());
    if (directory.empty())
        throw py::value_error("no device directory: " + client::UntrustedDeviceFolder());
    const bool primary = client::ClassPresent(directory, InterfaceClass::kPrimary);
    const bool singlePair = client::ClassPresent(directory, InterfaceClass::kSinglePair);
    InterfaceClass cls =
        singlePair && !primary ? InterfaceClass::kSinglePair : InterfaceClass::kPrimary;
    if (request.interfaceClass) cls = *request.interfaceClass;
    if (primary && singlePair && !request.interfaceClass)
        throw py::value_error(directory +
                              " holds boards of both interface classes: give interface_class");
    const bool needsView = primary && singlePair;
    const std::string wanted =
        directory + (needsView ? std::string("#") + client::ClassName(cls) : "");
    if (openBoards > 0) {
        if (wanted != directoryInUse)
            throw py::value_error("this process drives boards of " + directoryInUse +
                                  " already; every board of a process comes from one device "
                                  "directory and class");
        return cls;
    }
    classView.reset();
    std::string target = directory;
    if (needsView) {
        int error = 0;
        auto made = client::ClassView::Create(directory, cls, error);
        if (!made)
            throw py::value_error("cannot make a class view of " + directory + ": " +
                                  std::strerror(error));
        classView.emplace(std::move(*made));
        target = classView->Path();
    }
    client::SetDeviceDirectory(target);  // no board is open: no library call reads it now
    directoryInUse = wanted;
    return cls;
}

}  // namespace

std::vector<ListedBoardInfo> ListBoards(const DirectoryRequest& request) {
    const InterfaceClass cls = PrepareDirectory(request);
    if (!client::ClassPresent(client::CurrentDeviceDirectory(), cls)) return {};
    client::LibraryPool& pool = client::LibraryPool::AllSlots();
    const client::Library* taken = pool.Take();
    if (taken == nullptr)
        throw BoardFailure(BoardFailure::Kind::kResult,
                           "listing the boards: the four library builds of this process drive "
                           "four boards already",
                           ZEP3D_ERR_IN_USE);
    uint32_t result = 0;
    std::vector<client::ListedBoard> boards;
    {
        py::gil_scoped_release release;
        // A stalled board would hold the enumeration's status query: bound it.
        client::ScopedCallWatch watch(*taken, kCloseBound * 4, kCloseBound);
        boards = client::ListBoardsWithOpenMarks(pool, result, taken);
    }
    if (result != ZEP3D_OK && result != ZEP3D_ERR_NO_DEVICE)
        throw BoardFailure(BoardFailure::Kind::kResult, "listing the boards", result);
    std::vector<ListedBoardInfo> listed;
    for (const auto& board : boards) {
        // Each build keeps its own open marks: the pool knows what this process holds.
        const bool inUse = board.openMode1.value_or(false) || board.openMode2.value_or(false) ||
                           pool.HoldsBoard(board.boardNumber);
        listed.push_back({board.boardNumber, board.position, cls, inUse});
    }
    return listed;
}

BoardSession::BoardSession(const DirectoryRequest& directory, const client::BoardSelector& selector,
                           std::optional<Milliseconds> timeout)
    : timeout_(timeout) {
    interfaceClass_ = PrepareDirectory(directory);
    client::LibraryPool& pool = client::LibraryPool::AllSlots();
    const client::Library* taken = pool.Take();
    if (taken == nullptr)
        throw BoardFailure(BoardFailure::Kind::kResult,
                           "opening a board: the four library builds of this process drive four "
                           "boards already",
                           ZEP3D_ERR_IN_USE);
    watchdog_ =
        std::make_unique<client::CallWatchdog>(*taken, [this] { return worker_.Cancelled(); });
    const std::string wanted =
        selector.boardNumber
            ? "board " + std::to_string(*selector.boardNumber)
            : "the board at position " + std::to_string(selector.position.value_or(0));
    uint32_t result = 0;
    RunOnWorker([&] {
        auto watch = watchdog_->Arm(timeout_);
        board_ = client::Board::Open(pool, selector, result, taken);
        if (!board_) Fail("opening " + wanted, result);
    });
    ++openBoards;
}

BoardSession::~BoardSession() {
    if (board_ == nullptr) return;
    // Finalised by Python without the GIL released: close here without Python calls.
    auto watch = watchdog_->Arm(kCloseBound);
    board_.reset();
    --openBoards;
}

void BoardSession::Close() {
    if (board_ == nullptr) return;
    {
        py::gil_scoped_release release;
        auto watch = watchdog_->Arm(kCloseBound);
        board_.reset();
    }
    --openBoards;
}

const client::Board& BoardSession::GetBoard() const {
    if (board_ == nullptr)
        throw BoardFailure(BoardFailure::Kind::kClosed, "the board is closed",
                           ZEP3D_ERR_NOT_INITIALIZED);
    return *board_;
}

void BoardSession::Work(const std::function<void(const client::Library&)>& work) {
    const client::Library& library = GetBoard().GetLibrary();
    RunOnWorker([&] { work(library); });
}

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
    if (Cancelled()) throw WorkCancelled{};
    auto watch = watchdog_->Arm(limit);
    return call();
}

uint32_t BoardSession::Check(const std::string& what, const std::function<uint32_t()>& call) {
    return Check(what, call, timeout_);
}

uint32_t BoardSession::Check(const std::string& what, const std::function<uint32_t()>& call,
                             std::optional<Milliseconds> limit) {
    const uint32_t result = Watched(call, limit);
    if (result != ZEP3D_OK) Fail(what, result);
    return result;
}

void BoardSession::Fail(const std::string& what, uint32_t result) {
    switch (watchdog_->Fired()) {
        case client::CallWatchdog::Reason::kInterrupted:
            throw WorkCancelled{};
        case client::CallWatchdog::Reason::kTimedOut:
            throw BoardFailure(BoardFailure::Kind::kTimedOut,
                               what + ": no answer within the time-out (" +
                                   std::to_string(timeout_ ? timeout_->count() : 0) + " ms)",
                               result);
        case client::CallWatchdog::Reason::kNone:
            break;
    }
    if (Cancelled()) throw WorkCancelled{};
    throw BoardFailure(BoardFailure::Kind::kResult, what, result);
}

bool BoardSession::Pause(Milliseconds pause) const {
    const auto end = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < end) {
        if (Cancelled()) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kPauseStep, end - std::chrono::steady_clock::now()));
    }
    return !Cancelled();
}

int32_t BoardSession::PictureType(const client::Library& library) {
    if (pictureType_) return *pictureType_;
    uint8_t mode = 0;
    const auto address = client::RegisterAddressBytes(client::kInputModeRegisterAddress, false);
    const uint32_t result = Watched(
        [&] {
            return client::ReadRegisters(library, client::kBoardControllerSlave, address,
                                         std::span(&mode, 1));
        },
        timeout_);
    if (result != ZEP3D_OK && Cancelled()) throw WorkCancelled{};
    // A board without the register streams UYVY.
    const bool sixteenBit = result == ZEP3D_OK && (mode & client::kInputModeBit) != 0;
    return sixteenBit ? ZEP3D_PICTURE_UYVY16 : ZEP3D_PICTURE_UYVY;
}

}  // namespace zep3d::python
