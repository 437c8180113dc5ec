// SPDX-License-Identifier: LGPL-2.1-or-later
// The texts by which the four slots' controllers differ.
#include <array>

#include "viewer/channel/channel_exports.h"

namespace zep3d::viewer {
namespace {

// The messages differ per slot as the program has always shown them (slot 3 names GetStatus,
// slot 1 MonHeader).
constexpr std::array<SlotTexts, 4> kTexts = {{
    {1, true, "CH.1 Error GetStatus2 Err", "CH.1 Error MonHeader Err",
     "CH.1 Error MonGetFrame Err"},
    {2, false, "CH.2 Error GetStatus2 Err", "CH.2 Error MonGetHeader Err",
     "CH.2 Error MonGetFrame Err"},
    {3, false, "CH.3 Error GetStatus Err", "CH.3 Error MonGetHeader Err",
     "CH.3 Error MonGetFrame Err"},
    {4, false, "CH.4 Error GetStatus2 Err", "CH.4 Error MonGetHeader Err",
     "CH.4 Error MonGetFrame Err"},
}};

}  // namespace

const SlotTexts& TextsOfSlot(int slot) {
    const int index = (slot >= 1 && slot <= 4) ? slot - 1 : 0;
    return kTexts[index];
}

}  // namespace zep3d::viewer
