// Opening boards for elements.
#include "board_opener.h"

#include <mutex>

#include "client/device_classes.h"

namespace zep3d::gst {
namespace {

// Serialises opening and closing across the elements of the process, and keeps the directory
// their boards live in.
std::mutex& OpenMutex() {
    static std::mutex mutex;
    return mutex;
}
int openBoards = 0;          // guarded by OpenMutex()
std::string directoryInUse;  // guarded by OpenMutex(); meaningful while openBoards > 0

std::string Wanted(const BoardRequest& request) {
    if (request.boardNumber) return "board " + std::to_string(*request.boardNumber);
    return "the board at position " + std::to_string(request.position);
}

// Checks that the library will serve the requested class from `directory`.
bool CheckClasses(const BoardRequest& request, const std::string& directory, std::string& message,
                  OpenFailure& failure) {
    using client::InterfaceClass;
    const bool primary = client::ClassPresent(directory, InterfaceClass::kPrimary);
    const bool singlePair = client::ClassPresent(directory, InterfaceClass::kSinglePair);
    if (primary && singlePair) {
        message = directory +
                  " holds boards of both interface classes; the library serves a directory "
                  "of one class only";
        failure = OpenFailure::kSettings;
        return false;
    }
    if (request.boardClass == BoardClass::kAny) return true;
    const InterfaceClass wanted = request.boardClass == BoardClass::kPrimary
                                      ? InterfaceClass::kPrimary
                                      : InterfaceClass::kSinglePair;
    if (!client::ClassPresent(directory, wanted)) {
        message =
            "No board of class " + std::string(client::ClassName(wanted)) + " in " + directory;
        failure = OpenFailure::kNotFound;
        return false;
    }
    return true;
}

}  // namespace

OpenedBoard::~OpenedBoard() {
    std::lock_guard lock(OpenMutex());
    board_.reset();
    --openBoards;
}

std::unique_ptr<OpenedBoard> OpenBoard(const BoardRequest& request, std::string& message,
                                       OpenFailure& failure) {
    std::lock_guard lock(OpenMutex());
    const std::string directory =
        request.deviceDir.empty() ? client::CurrentDeviceDirectory() : request.deviceDir;
    if (openBoards > 0 && directory != directoryInUse) {
        message = "This process drives boards of " + directoryInUse +
                  " already; its elements all use one device directory, not also " + directory;
        failure = OpenFailure::kSettings;
        return nullptr;
    }
    if (!CheckClasses(request, directory, message, failure)) return nullptr;
    if (!request.deviceDir.empty() && client::CurrentDeviceDirectory() != directory) {
        client::SetDeviceDirectory(directory);  // no board is open: no library call reads it now
    }
    client::LibraryPool& pool = client::LibraryPool::AllSlots();
    if (pool.FreeCount() == 0) {
        message = "Cannot open " + Wanted(request) +
                  ": the four library builds of this process drive four boards already";
        failure = OpenFailure::kBusy;
        return nullptr;
    }
    client::BoardSelector selector;
    if (request.boardNumber) {
        selector.boardNumber = request.boardNumber;
    } else {
        selector.position = request.position;
    }
    uint32_t result = 0;
    std::unique_ptr<client::Board> board = client::Board::Open(pool, selector, result);
    if (!board) {
        switch (result) {
            case ZEP3D_ERR_NO_DEVICE:
                message = (request.boardNumber
                               ? "No board " + std::to_string(*request.boardNumber)
                               : "No board at position " + std::to_string(request.position)) +
                          " in " + directory;
                failure = OpenFailure::kNotFound;
                break;
            case ZEP3D_ERR_IN_USE:
                message = "Cannot open " + Wanted(request) + " of " + directory +
                          ": in use (by another element, or by a program using the same "
                          "library build)";
                failure = OpenFailure::kBusy;
                break;
            default:
                message = "Cannot open " + Wanted(request) + " of " + directory + ": " +
                          client::Describe(result);
                failure = OpenFailure::kFailed;
                break;
        }
        return nullptr;
    }
    ++openBoards;
    directoryInUse = directory;
    return std::make_unique<OpenedBoard>(std::move(board));
}

}  // namespace zep3d::gst
