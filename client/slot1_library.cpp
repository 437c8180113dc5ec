// SPDX-License-Identifier: LGPL-2.1-or-later
// The export table of the slot-1 build.
#define ZEP3D_SLOT_TABLE 1
#include "slot_library.inc"

namespace zep3d::client {

const Library& Slot1Library() {
    static const Library library = ZEP3D_CLIENT_LIBRARY(1);
    return library;
}

}  // namespace zep3d::client
