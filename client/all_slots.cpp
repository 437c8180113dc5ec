// SPDX-License-Identifier: LGPL-2.1-or-later
// The pool of all four builds.
#include "board.h"

namespace zep3d::client {

LibraryPool& LibraryPool::AllSlots() {
    static LibraryPool pool({&Slot1Library(), &Slot2Library(), &Slot3Library(), &Slot4Library()});
    return pool;
}

}  // namespace zep3d::client
