// SPDX-License-Identifier: LGPL-2.1-or-later
// The product version: the device library's version text on platforms without version
// resources, and what the programs around it print for --version. The build checks that it
// matches the project's version.
#pragma once

namespace zep3d::wire {

inline constexpr const char* kProductVersion = "3.1.1.0";

}  // namespace zep3d::wire
