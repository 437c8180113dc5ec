// SPDX-License-Identifier: LGPL-2.1-or-later
// Who holds a board of the device directory open, for the front ends' "in use by ..." lines.
// POSIX builds only, as the device directory is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/board.h"

namespace zep3d::client {

// Who holds the board at `position` of the device directory open in the mode the front ends
// open it in, any build of any process: "zep3d-serve (pid 4242)", "... ended)" for a holder
// that ended without closing it; nothing when no holder is known (or the boards are not those
// of a device directory).
std::optional<std::string> BoardHolderAt(uint32_t position);
// As BoardHolderAt, for the board `selector` names (listed through a free build of `pool`).
std::optional<std::string> BoardHolder(LibraryPool& pool, const BoardSelector& selector);

}  // namespace zep3d::client
