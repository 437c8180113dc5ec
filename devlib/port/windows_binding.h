// SPDX-License-Identifier: LGPL-2.1-or-later
// The Windows driver binding: device interfaces found by interface class with the setup API,
// opened with CreateFile and driven with DeviceIoControl and the driver's control codes.
#pragma once

#include <memory>

#include "driver_port.h"
#include "windows_driver_calls.h"

namespace zep3d::lib {

// A port over `calls`, which must outlive it.
std::unique_ptr<DriverPort> MakeWindowsPort(const win::DriverCalls& calls);

}  // namespace zep3d::lib
