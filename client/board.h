// SPDX-License-Identifier: LGPL-2.1-or-later
// Boards for programs beyond the viewer: a pool of the library builds a program links, and an
// open board on one of them, given back when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library.h"

namespace zep3d::client {

// The mode the front ends open boards in.
inline constexpr uint32_t kOpenMode = ZEP3D_MODE_1;

// The library's result in words: "no board", "in use", "bad parameter", "not initialised", the
// system error's text, or the board's refusal with its status word.
std::string Describe(uint32_t result);
// Whether `result` is the board's refusal of a command (a status word inside ZEP3D_ERR_DEVICE),
// as opposed to a system error of the transfer.
bool IsBoardRefusal(uint32_t result);

// Where the library looks for boards; set before the first board is opened (the library reads
// the variable ZEP3D_DEVICE_DIR).
void SetDeviceDirectory(const std::string& directory);

// A build can drive one board at a time in a process: the pool hands each build to one holder.
// Thread-safe.
class LibraryPool {
public:
    explicit LibraryPool(std::vector<const Library*> libraries);
    // The four builds, for programs that link them all (zep3d_client_all).
    static LibraryPool& AllSlots();

    // A free build, now taken, or null when every build is taken.
    const Library* Take();
    void Give(const Library& library);
    std::size_t FreeCount() const;

    // Each build keeps its own table of open boards, so the pool keeps the boards its builds
    // hold open: a board is opened once in a process, whichever build asks. False when taken.
    bool ClaimBoard(uint32_t boardNumber);
    void ReleaseBoard(uint32_t boardNumber);
    // Whether a build of this pool holds the board open.
    bool HoldsBoard(uint32_t boardNumber) const;

private:
    mutable std::mutex mutex_;
    std::vector<const Library*> free_;
    std::vector<uint32_t> openBoards_;
};

// Which board to open: by its board number or by its position in the device directory.
struct BoardSelector {
    std::optional<uint32_t> boardNumber = std::nullopt;
    std::optional<uint32_t> position = std::nullopt;  // used without a board number; else 0
};

// One listed board: its device id (board number << 16 | position), and, when asked for, whether
// another holder has it open in mode 1 or 2 (nothing when the library keeps no mark for its
// board number, above 7).
struct ListedBoard {
    uint32_t boardNumber;
    uint32_t position;
    std::optional<bool> openMode1 = std::nullopt;
    std::optional<bool> openMode2 = std::nullopt;
};

// An open board on a build of its own. Closing, the device release, End and giving the build
// back happen in the destructor. Not copyable; one thread at a time.
class Board {
public:
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Takes a free build of `pool`, initialises it, finds the board and opens it (mode 1). On
    // failure nothing stays taken and `result` holds the library's code (ZEP3D_ERR_IN_USE also
    // when every build of the pool is taken).
    // `taken`: a build the caller took from `pool` already (to watch its calls), given back on
    // failure; else a free one is taken here.
    static std::unique_ptr<Board> Open(LibraryPool& pool, const BoardSelector& selector,
                                       uint32_t& result, const Library* taken = nullptr);

    const Library& GetLibrary() const { return library_; }
    uint32_t BoardNumber() const { return boardNumber_; }
    uint32_t Position() const { return position_; }
    // "board 2 (position 1)".
    std::string Name() const;

private:
    Board(LibraryPool& pool, const Library& library, uint32_t id);

    LibraryPool& pool_;
    const Library& library_;
    uint32_t boardNumber_;
    uint32_t position_;
};

// Lists the boards of the device directory through a free build of `pool` (the build is given
// back before this returns). `result` is the enumeration's code; an empty list with ZEP3D_OK
// or ZEP3D_ERR_NO_DEVICE means no board.
std::vector<ListedBoard> ListBoards(LibraryPool& pool, uint32_t& result);
// As ListBoards, and learns each board's open marks by opening it in each mode and closing it
// again (a board this process holds counts as open).
std::vector<ListedBoard> ListBoardsWithOpenMarks(LibraryPool& pool, uint32_t& result,
                                                 const Library* taken = nullptr);

// The camera picture a board's status reports (OrgSizeW x OrgSizeH).
struct PictureSize {
    uint32_t width;
    uint32_t height;
};
// The picture of a listed board, asked through a free build of `pool` that opens the board in
// mode 2 for the one status query (bounded as an enumeration is). Nothing when no build is free,
// the board cannot be opened or the status is refused, or it reports no picture. Ask only about
// boards nobody holds open: a holder's own calls come first.
std::optional<PictureSize> ReadPictureSize(LibraryPool& pool, const ListedBoard& board);

}  // namespace zep3d::client
