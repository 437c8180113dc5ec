// The driver port in use: one a test or embedder installed, else the simulator port when
// ZEP3D_SIMULATOR asks for it, else the platform's.
#include "default_port.h"
#include "driver_port.h"
#include "simulator_port.h"

namespace zep3d::lib {
namespace {

std::unique_ptr<DriverPort>& installed() {
    static std::unique_ptr<DriverPort> port;
    return port;
}

}  // namespace

DriverPort& driverPort() {
    if (auto& port = installed()) return *port;
    return simulatorRequested() ? simulatorPort() : defaultDriverPort();
}

void installDriverPort(std::unique_ptr<DriverPort> port) { installed() = std::move(port); }

}  // namespace zep3d::lib
