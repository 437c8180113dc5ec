// SPDX-License-Identifier: LGPL-2.1-or-later
// Who holds a board open: its entry's identity, and the holder record of the mode the front ends
// open boards in.
#include "client/board_holder.h"

#include <sys/stat.h>

#include "client/device_classes.h"
#include "wire/board_owner.h"
#include "wire/device_folder.h"

namespace zep3d::client {

std::optional<std::string> BoardHolderAt(uint32_t position) {
    const std::string directory = CurrentDeviceDirectory();
    if (directory.empty()) return std::nullopt;
    // The library uses the one class present in the directory.
    std::optional<std::string> entry;
    for (const auto cls : {InterfaceClass::kPrimary, InterfaceClass::kSinglePair}) {
        if (!ClassPresent(directory, cls)) continue;
        if (entry) return std::nullopt;  // both: the library serves neither
        const wire::ClassEntries entries =
            wire::ListClassEntries(directory + "/" + ClassIdentifier(cls));
        if (position >= entries.boards.size()) return std::nullopt;
        entry = entries.boards[position];
    }
    struct stat info {};
    if (!entry || stat(entry->c_str(), &info) != 0) return std::nullopt;
    const std::optional<std::string> identity = wire::EntryIdentity(info);
    if (!identity) return std::nullopt;
    const std::optional<wire::BoardHolder> holder = wire::FindHolder(*identity, kOpenMode);
    if (!holder) return std::nullopt;
    return wire::DescribeHolder(*holder);
}

std::optional<std::string> BoardHolder(LibraryPool& pool, const BoardSelector& selector) {
    if (!selector.boardNumber) return BoardHolderAt(selector.position.value_or(0));
    uint32_t result = 0;
    for (const ListedBoard& board : ListBoards(pool, result)) {
        if (board.boardNumber == *selector.boardNumber) return BoardHolderAt(board.position);
    }
    return std::nullopt;
}

}  // namespace zep3d::client
