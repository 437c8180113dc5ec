// SPDX-License-Identifier: LGPL-2.1-or-later
// The driver port of the platform: the device directory on Linux, the Windows driver binding
// on Windows. Chosen by the build, which compiles one of the two definitions.
#pragma once

#include "driver_port.h"

namespace zep3d::lib {

DriverPort& DefaultDriverPort();

}  // namespace zep3d::lib
