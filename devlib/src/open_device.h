// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening the selected device and finding its four pipes; shared by Open and the enumeration.
#pragma once

#include <cstdint>

#include "devlib/src/library_state.h"

namespace zep3d::lib {

// Opens the device at the selected position of the chosen class and looks up its pipes; the
// pipe pairs change only when all four pipes were found.
bool OpenSelectedDevice();

// Open without open marks, as the enumeration probes a board; ProbeClose undoes it. On failure
// `failed` names the step that failed.
uint32_t ProbeOpen(ProbeStep& failed);
void ProbeClose();

}  // namespace zep3d::lib
