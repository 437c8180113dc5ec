// SPDX-License-Identifier: LGPL-2.1-or-later
// The socket binding: a device interface is a stream socket served by a user-space driver (the
// board simulator, or any other); each control exchange is one request and one answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver_port.h"
#include "stream_socket.h"

namespace zep3d::lib {

// Makes a connection to the device, ready for exchanges; kNoSocket with `error` set on failure.
using SocketConnector = std::function<net::Socket(uint32_t& error)>;

// Opens the device through `connect`, which the handle calls again for a bus reset (a reset
// goes over a connection of its own); null with `error` set when the first connection fails.
std::unique_ptr<DeviceHandle> OpenSocketDevice(SocketConnector connect, uint32_t& error);

}  // namespace zep3d::lib
