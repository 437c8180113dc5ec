// The socket binding: a device interface is a UNIX stream socket served by a user-space driver
// (the board simulator, or any other); each control exchange is one request and one answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver_port.h"

namespace zep3d {

// Connects to the socket at `path`; null with `error` set when that fails.
std::unique_ptr<DeviceHandle> openSocketDevice(const std::string& path, uint32_t& error);

}  // namespace zep3d
