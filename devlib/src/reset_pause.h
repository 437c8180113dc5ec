// SPDX-License-Identifier: LGPL-2.1-or-later
// The pauses of the device reset (the settle time and the waits between reopen attempts), as
// one replaceable function: tests of the library's own build run the waits on a clock of their
// own instead of the wall clock.
#pragma once

#include <chrono>
#include <functional>

namespace zep3d::lib {

using ResetPause = std::function<void(std::chrono::milliseconds)>;

// The pause in use; by default it sleeps.
ResetPause& GetResetPause();

}  // namespace zep3d::lib
