// The driver port in use: the platform's unless a test or embedder installed another.
#include <mutex>

#include "default_port.h"
#include "driver_port.h"

namespace zep3d {
namespace {

std::unique_ptr<DriverPort>& installed() {
    static std::unique_ptr<DriverPort> port;
    return port;
}

}  // namespace

DriverPort& driverPort() {
    auto& port = installed();
    return port ? *port : defaultDriverPort();
}

void installDriverPort(std::unique_ptr<DriverPort> port) { installed() = std::move(port); }

}  // namespace zep3d
