// SPDX-License-Identifier: LGPL-2.1-or-later
// Boards for programs beyond the viewer.
#include "board.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "call_watchdog.h"

namespace zep3d::client {
namespace {

// The library lists at most this many ids.
constexpr uint32_t kMaxListed = 8;
// An enumeration: the probe of every board gets this long in all, then the bus of the board it
// waits for is reset until it gives up.
constexpr std::chrono::milliseconds kEnumerationBound{3000};
constexpr std::chrono::milliseconds kEnumerationResetPeriod{100};
// The system errors the library's transports report inside ZEP3D_ERR_DEVICE. Any other value
// there is a status word the board refused a command with (0x10 unknown command, 0x11 no I2C
// device, 0x12 no data, 0x14 bad parameter, ...), which share their range with small errno
// values: this list decides which is which.
bool IsTransportError(uint32_t code) {
    switch (code) {
        case ENODEV:
        case EIO:
        case EINVAL:
        case EINTR:
        case ECANCELED:
        case EPROTO:
        case EPIPE:
        case ENOMEM:
        case ENOENT:
        case ECONNRESET:
        case EACCES:
        case ETIMEDOUT:
        case EOVERFLOW:
        case ENOTSUP:
        case ENAMETOOLONG:
        case EMSGSIZE:
        case EFAULT:
        case ECONNREFUSED:
        case EBADF:
#ifdef ESHUTDOWN  // not in the Windows C library
        case ESHUTDOWN:
#endif
        case EAGAIN:
            return true;
        default:
            return false;
    }
}
// The library keeps open marks for board numbers 0 to 7 only.
constexpr uint32_t kLargestMarkedBoard = 7;

// A build taken from a pool, given back unless released to a longer-lived owner.
class Lease {
public:
    Lease(LibraryPool& pool, const Library* taken = nullptr)
        : pool_(pool), library_(taken != nullptr ? taken : pool.Take()) {}
    ~Lease() {
        if (library_ != nullptr) {
            library_->End();
            pool_.Give(*library_);
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    const Library* get() const { return library_; }
    const Library* release() { return std::exchange(library_, nullptr); }

private:
    LibraryPool& pool_;
    const Library* library_;
};

// The enumeration asks every board, open ones too, for its status (the board's lock in the
// library keeps its questions apart from the calls of the program that holds the board): a
// board that stalls would hold the enumeration, so it is always bounded here, whatever bound
// the caller's own watch has (none, for a program that waits for ever).
uint32_t ListIds(LibraryPool& pool, const Library& library, std::vector<uint32_t>& ids) {
    const ScopedCallWatch watch(library, kEnumerationBound, kEnumerationResetPeriod);
    uint32_t count = 0;
    uint32_t result = library.EnumDevice(kOpenMode, &count, nullptr);
    if (result != ZEP3D_OK) return result;
    ids.assign(kMaxListed, 0);
    count = kMaxListed;
    result = library.EnumDevice(kOpenMode, &count, ids.data());
    ids.resize(std::min(count, kMaxListed));
    return result;
}

}  // namespace

std::string Describe(uint32_t result) {
    char text[160];
    switch (result) {
        case ZEP3D_OK:
            return "success";
        case ZEP3D_ERR_NO_DEVICE:
            return "no board";
        case ZEP3D_ERR_IN_USE:
            return "in use";
        case ZEP3D_ERR_NOT_INITIALIZED:
            return "library not initialised";
        case ZEP3D_ERR_PARAMETER:
            return "bad parameter";
        case ZEP3D_ERR_DEVICE:
            return "the board answered with nothing";
        default:
            break;
    }
    if (ZEP3D_IS_DEVICE_ERROR(result)) {
        const uint32_t code = result & ~ZEP3D_ERR_DEVICE;
        if (IsTransportError(code)) {
            std::snprintf(text, sizeof text, "%s (system error %u)",
                          std::strerror(static_cast<int>(code)), code);
        } else {
            std::snprintf(text, sizeof text, "the board refused (status 0x%08X)", code);
        }
        return text;
    }
    std::snprintf(text, sizeof text, "unknown result 0x%08X", result);
    return text;
}

bool IsBoardRefusal(uint32_t result) {
    if (result == ZEP3D_ERR_DEVICE || !ZEP3D_IS_DEVICE_ERROR(result)) return false;
    return !IsTransportError(result & ~ZEP3D_ERR_DEVICE);
}

void SetDeviceDirectory(const std::string& directory) {
#ifdef _WIN32
    (void)_putenv_s("ZEP3D_DEVICE_DIR", directory.c_str());
#else
    ::setenv("ZEP3D_DEVICE_DIR", directory.c_str(), 1);
#endif
}

LibraryPool::LibraryPool(std::vector<const Library*> libraries) : free_(std::move(libraries)) {}

const Library* LibraryPool::Take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return nullptr;
    // The lowest slot first, so that a single user always gets the same build.
    const auto lowest = std::min_element(free_.begin(), free_.end(),
                                         [](auto* a, auto* b) { return a->slot < b->slot; });
    const Library* library = *lowest;
    free_.erase(lowest);
    return library;
}

void LibraryPool::Give(const Library& library) {
    std::lock_guard lock(mutex_);
    free_.push_back(&library);
}

std::size_t LibraryPool::FreeCount() const {
    std::lock_guard lock(mutex_);
    return free_.size();
}

bool LibraryPool::ClaimBoard(uint32_t boardNumber) {
    std::lock_guard lock(mutex_);
    if (std::find(openBoards_.begin(), openBoards_.end(), boardNumber) != openBoards_.end()) {
        return false;
    }
    openBoards_.push_back(boardNumber);
    return true;
}

void LibraryPool::ReleaseBoard(uint32_t boardNumber) {
    std::lock_guard lock(mutex_);
    const auto found = std::find(openBoards_.begin(), openBoards_.end(), boardNumber);
    if (found != openBoards_.end()) openBoards_.erase(found);
}

bool LibraryPool::HoldsBoard(uint32_t boardNumber) const {
    std::lock_guard lock(mutex_);
    return std::find(openBoards_.begin(), openBoards_.end(), boardNumber) != openBoards_.end();
}

std::unique_ptr<Board> Board::Open(LibraryPool& pool, const BoardSelector& selector,
                                   uint32_t& result, const Library* taken) {
    Lease lease(pool, taken);
    if (lease.get() == nullptr) {
        result = ZEP3D_ERR_IN_USE;  // every build of this process drives a board already
        return nullptr;
    }
    const Library& library = *lease.get();
    if (library.Init() == nullptr) {
        result = ZEP3D_ERR_NOT_INITIALIZED;
        return nullptr;
    }
    std::vector<uint32_t> ids;
    result = ListIds(pool, library, ids);
    if (result != ZEP3D_OK) return nullptr;
    const auto matches = [&](uint32_t id) {
        if (selector.boardNumber) return (id >> 16) == *selector.boardNumber;
        return (id & 0xFFFF) == selector.position.value_or(0);
    };
    const auto found = std::find_if(ids.begin(), ids.end(), matches);
    if (found == ids.end()) {
        result = ZEP3D_ERR_NO_DEVICE;
        return nullptr;
    }
    const uint32_t boardNumber = *found >> 16;
    if (!pool.ClaimBoard(boardNumber)) {
        result = ZEP3D_ERR_IN_USE;  // another build of this process holds it
        return nullptr;
    }
    library.DeviceSelect(*found);
    result = library.Open(kOpenMode);
    if (result != ZEP3D_OK) {
        library.DeviceRelease();
        pool.ReleaseBoard(boardNumber);
        return nullptr;
    }
    lease.release();
    return std::unique_ptr<Board>(new Board(pool, library, *found));
}

Board::Board(LibraryPool& pool, const Library& library, uint32_t id)
    : pool_(pool), library_(library), boardNumber_(id >> 16), position_(id & 0xFFFF) {}

Board::~Board() {
    (void)library_.Close(kOpenMode);  // the board goes either way; nobody is left to tell
    library_.DeviceRelease();
    library_.End();
    pool_.ReleaseBoard(boardNumber_);
    pool_.Give(library_);
}

std::string Board::Name() const {
    return "board " + std::to_string(boardNumber_) + " (position " + std::to_string(position_) +
           ")";
}

namespace {

std::vector<ListedBoard> List(LibraryPool& pool, uint32_t& result, bool withOpenMarks,
                              const Library* taken) {
    Lease lease(pool, taken);
    if (lease.get() == nullptr) {
        result = ZEP3D_ERR_IN_USE;
        return {};
    }
    if (lease.get()->Init() == nullptr) {
        result = ZEP3D_ERR_NOT_INITIALIZED;
        return {};
    }
    std::vector<uint32_t> ids;
    result = ListIds(pool, *lease.get(), ids);
    std::vector<ListedBoard> boards;
    const Library& library = *lease.get();
    for (uint32_t id : ids) {
        ListedBoard board{id >> 16, id & 0xFFFF};
        if (withOpenMarks && board.boardNumber <= kLargestMarkedBoard) {
            library.DeviceSelect(id);
            const auto openElsewhere = [&](uint32_t mode) {
                const uint32_t opened = library.Open(mode);
                // Closing only clears the mark just set; nothing else can fail there.
                if (opened == ZEP3D_OK) (void)library.Close(mode);
                return opened == ZEP3D_ERR_IN_USE;
            };
            board.openMode1 = openElsewhere(ZEP3D_MODE_1);
            board.openMode2 = openElsewhere(ZEP3D_MODE_2);
            library.DeviceRelease();
        }
        boards.push_back(board);
    }
    return boards;
}

}  // namespace

std::vector<ListedBoard> ListBoards(LibraryPool& pool, uint32_t& result) {
    return List(pool, result, false, nullptr);
}

std::vector<ListedBoard> ListBoardsWithOpenMarks(LibraryPool& pool, uint32_t& result,
                                                 const Library* taken) {
    return List(pool, result, true, taken);
}

std::optional<PictureSize> ReadPictureSize(LibraryPool& pool, const ListedBoard& board) {
    Lease lease(pool);
    if (lease.get() == nullptr || lease.get()->Init() == nullptr) return std::nullopt;
    const Library& library = *lease.get();
    const ScopedCallWatch watch(library, kEnumerationBound, kEnumerationResetPeriod);
    library.DeviceSelect(board.boardNumber << 16 | board.position);
    std::optional<PictureSize> size;
    if (library.Open(ZEP3D_MODE_2) == ZEP3D_OK) {
        ZEP3D_STATUS status{};
        if (library.GetStatus(&status) == ZEP3D_OK && status.OrgSizeW > 0 && status.OrgSizeH > 0)
            size = PictureSize{status.OrgSizeW, status.OrgSizeH};
        (void)library.Close(ZEP3D_MODE_2);
    }
    library.DeviceRelease();
    return size;
}

}  // namespace zep3d::client
