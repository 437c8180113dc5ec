// SPDX-License-Identifier: LGPL-2.1-or-later
// What differs between the four builds of the library: the slot number, fixed per build.
#pragma once

namespace zep3d::lib {

// The board slot (1..4) this build serves; defined by the per-slot exports file.
unsigned SlotNumber();

}  // namespace zep3d::lib
