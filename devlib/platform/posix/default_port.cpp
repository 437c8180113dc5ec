// The driver port of POSIX systems: the device directory.
#include "port/default_port.h"

#include "port/device_directory.h"

namespace zep3d {

DriverPort& defaultDriverPort() {
    static DirectoryPort port;
    return port;
}

}  // namespace zep3d
