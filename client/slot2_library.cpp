// SPDX-License-Identifier: LGPL-2.1-or-later
// The export table of the slot-2 build.
#define ZEP3D_SLOT_TABLE 2
#include "slot_library.inc"

namespace zep3d::client {

const Library& Slot2Library() {
    static const Library library = ZEP3D_CLIENT_LIBRARY(2);
    return library;
}

}  // namespace zep3d::client
