// The driver port in use: the device directory unless a test or embedder installed another.
#include <mutex>

#include "device_directory.h"
#include "driver_port.h"

namespace zep3d {
namespace {

std::unique_ptr<DriverPort>& installed() {
    static std::unique_ptr<DriverPort> port;
    return port;
}

}  // namespace

DriverPort& driverPort() {
    static DirectoryPort directoryPort;
    auto& port = installed();
    return port ? *port : directoryPort;
}

void installDriverPort(std::unique_ptr<DriverPort> port) { installed() = std::move(port); }

}  // namespace zep3d
