// SPDX-License-Identifier: LGPL-2.1-or-later
// The driver port in use: one a test or embedder installed, else the simulator port when
// ZEP3D_SIMULATOR asks for it, else the platform's.
#include "default_port.h"
#include "driver_port.h"
#include "simulator_port.h"

namespace zep3d::lib {
namespace {

std::unique_ptr<DriverPort>& Installed() {
    static std::unique_ptr<DriverPort> port;
    return port;
}

}  // namespace

DriverPort& GetDriverPort() {
    if (auto& port = Installed()) return *port;
    return SimulatorRequested() ? SimulatorDriverPort() : DefaultDriverPort();
}

void InstallDriverPort(std::unique_ptr<DriverPort> port) { Installed() = std::move(port); }

}  // namespace zep3d::lib
