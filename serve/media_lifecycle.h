// SPDX-License-Identifier: LGPL-2.1-or-later
// The media of the mounts, from their configuration to their end.
#pragma once

#include <glib-object.h>

#include <cstdint>

namespace zep3d::serve {

// The board a mount's factory or media is for, kept on it under kBoardKey.
inline constexpr const char* kBoardKey = "zep3d-serve-board";
uint32_t BoardOf(gpointer object);

}  // namespace zep3d::serve
