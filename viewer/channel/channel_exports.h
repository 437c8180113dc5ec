// SPDX-License-Identifier: LGPL-2.1-or-later
// What binds a channel controller to one slot: its build's export table (the host layer's
// table; the controller calls the 17 exports the viewer uses) and the slot's texts.
#pragma once

#include <cstdint>

#include "client/library.h"

namespace zep3d::viewer {

// The texts by which the controllers of the slots differ.
struct SlotTexts {
    int slot;                  // 1 to 4
    bool openDiagnostics;      // Open shows "Error4", "Error2" and the board list (slot 1 only)
    const char* statusFailed;  // FetchFrame: the frame state could not be read
    const char* headerFailed;  // FetchFrame: the frame header could not be read
    const char* frameFailed;   // FetchFrame: the frame could not be read
};

// Everything that binds the one controller design to one slot.
struct SlotBinding {
    const zep3d::client::Library& exports;
    const SlotTexts& texts;
};

// The texts of slot 1 to 4.
const SlotTexts& TextsOfSlot(int slot);

// The binding of slot 1 to 4 to its own library build (links ZEP3D1 to ZEP3D4).
const SlotBinding& BindingOfSlot(int slot);

}  // namespace zep3d::viewer
