// SPDX-License-Identifier: LGPL-2.1-or-later
// The export table of the slot-3 build.
#define ZEP3D_SLOT_TABLE 3
#include "slot_library.inc"

namespace zep3d::client {

const Library& Slot3Library() {
    static const Library library = ZEP3D_CLIENT_LIBRARY(3);
    return library;
}

}  // namespace zep3d::client
