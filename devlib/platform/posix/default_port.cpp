// SPDX-License-Identifier: LGPL-2.1-or-later
// The driver port of POSIX systems: the device directory.
#include "devlib/port/default_port.h"

#include "devlib/port/device_directory.h"

namespace zep3d::lib {

DriverPort& DefaultDriverPort() {
    static DirectoryPort port;
    return port;
}

}  // namespace zep3d::lib
