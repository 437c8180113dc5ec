// SPDX-License-Identifier: LGPL-2.1-or-later
// The export table of the slot-4 build.
#define ZEP3D_SLOT_TABLE 4
#include "slot_library.inc"

namespace zep3d::client {

const Library& Slot4Library() {
    static const Library library = ZEP3D_CLIENT_LIBRARY(4);
    return library;
}

}  // namespace zep3d::client
