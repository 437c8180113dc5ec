// SPDX-License-Identifier: LGPL-2.1-or-later
// Listing the boards for the device provider.
#include "board_listing.h"

#include "client/board_holder.h"
#include "client/directory_hold.h"

namespace zep3d::gst {

// Takes a snapshot of the boards in one pass: the directory hold comes first and lasts until the
// return, one call then lists the boards through the pool, and the loop completes each entry. A
// refused hold or a failed listing returns before the loop, so `boards`, cleared at the start,
// comes back empty and the outcome tells an empty directory from a failure.
ListingOutcome ListBoardEntries(std::vector<BoardEntry>& boards, std::string& message) {
    boards.clear();
    client::DirectoryRefusal refusal{};
    const auto hold = client::HoldDirectory({}, refusal, message);
    if (!hold) {
        switch (refusal) {
            case client::DirectoryRefusal::kNoDirectory:
                return ListingOutcome::kListed;  // no directory: no board
            case client::DirectoryRefusal::kBothClasses:
                return ListingOutcome::kBothClasses;
            default:
                return ListingOutcome::kNotNow;
        }
    }
    client::LibraryPool& pool = client::LibraryPool::AllSlots();
    uint32_t result = 0;
    const std::vector<client::ListedBoard> listed = client::ListBoards(pool, result);
    // ZEP3D_ERR_NO_DEVICE still ends in kListed: kNotNow would make the provider keep its shown
    // devices and list again.
    if (result != ZEP3D_OK && result != ZEP3D_ERR_NO_DEVICE) {
        message = "cannot list the boards of " + hold->Directory() + ": " +
                  (result == ZEP3D_ERR_IN_USE ? std::string("every library build drives a board")
                                              : client::Describe(result));
        return ListingOutcome::kNotNow;
    }
    for (const client::ListedBoard& board : listed) {
        BoardEntry entry;
        entry.boardNumber = board.boardNumber;
        entry.position = board.position;
        entry.cls = hold->Class();
        entry.directory = hold->Directory();
        entry.holder = client::BoardHolderAt(board.position);
        // Reading the picture uses the board, so a recorded holder or a board held by this pool
        // leaves `picture` empty.
        if (!entry.holder && !pool.HoldsBoard(board.boardNumber))
            entry.picture = client::ReadPictureSize(pool, board);
        boards.push_back(std::move(entry));
    }
    return ListingOutcome::kListed;
}

}  // namespace zep3d::gst
