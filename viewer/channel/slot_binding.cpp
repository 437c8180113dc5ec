// SPDX-License-Identifier: LGPL-2.1-or-later
// The four slot bindings: each slot's export table and texts.
#include <array>

#include "viewer/channel/channel_exports.h"

namespace zep3d::viewer {

const SlotBinding& BindingOfSlot(int slot) {
    // Built on first use: the process-wide controllers ask for it during static initialisation.
    static const std::array<SlotBinding, 4> bindings = {{
        {zep3d::client::Slot1Library(), TextsOfSlot(1)},
        {zep3d::client::Slot2Library(), TextsOfSlot(2)},
        {zep3d::client::Slot3Library(), TextsOfSlot(3)},
        {zep3d::client::Slot4Library(), TextsOfSlot(4)},
    }};
    const int index = (slot >= 1 && slot <= 4) ? slot - 1 : 0;
    return bindings[index];
}

}  // namespace zep3d::viewer
