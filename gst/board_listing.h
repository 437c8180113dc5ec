// SPDX-License-Identifier: LGPL-2.1-or-later
// What the device provider shows of each board of the process's device directory: number,
// position, class, directory, who holds it, and its picture when that can be asked without
// disturbing a holder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/board.h"
#include "client/device_classes.h"

namespace zep3d::gst {

struct BoardEntry {
    uint32_t boardNumber = 0;
    uint32_t position = 0;
    client::InterfaceClass cls = client::InterfaceClass::kPrimary;
    std::string directory;
    std::optional<std::string> holder;  // "zep3d-serve (pid 4242)"
    std::optional<client::PictureSize> picture;

    // The same board at the same place (what a device stands for).
    bool SameBoard(const BoardEntry& other) const {
        return boardNumber == other.boardNumber && position == other.position && cls == other.cls &&
               directory == other.directory;
    }
    bool operator==(const BoardEntry& other) const {
        return SameBoard(other) && holder == other.holder &&
               picture.has_value() == other.picture.has_value() &&
               (!picture || (picture->width == other.picture->width &&
                             picture->height == other.picture->height));
    }
};

enum class ListingOutcome {
    kListed,       // `boards` holds the boards (maybe none)
    kBothClasses,  // the directory holds both classes, which the library serves neither of
    kNotNow,       // the boards cannot be listed now (every library build drives a board, ...)
};

// Lists the boards of the process's device directory through a free build of the process
// (holding the directory meanwhile, so no element moves it), then who holds each (from the
// holder records) and, for a board nobody holds, its picture from its status. `message` tells
// why for kBothClasses and kNotNow.
ListingOutcome ListBoardEntries(std::vector<BoardEntry>& boards, std::string& message);

}  // namespace zep3d::gst
