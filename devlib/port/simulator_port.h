// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator port: the boards of a board simulator reached over loopback TCP, for systems
// where the simulator cannot serve a device directory (Windows programs, under wine or on
// another system's loopback). ZEP3D_SIMULATOR ("127.0.0.1:PORT") selects it for every build in
// the process; ZEP3D_SIMULATOR_KEY_FILE names the key file the simulator wrote, whose key each
// connection must present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver_port.h"
#include "stream_socket.h"
#include "wire/simulator_address.h"
#include "wire/socket_wire.h"

namespace zep3d::lib {

// The key in the file at `path`, read with a bound on its size.
std::optional<wire::SimulatorKey> ReadSimulatorKey(const std::string& path);

// Connects and says hello for the board at `position` of class `cls` (or a control connection,
// wire::kControlClass). On success `boardId` (if given) is the simulator's id of the
// board, which a later hello of class wire::kBoardIdClass takes as its position.
net::Socket ConnectToSimulator(const wire::SimulatorAddress& address, const wire::SimulatorKey& key,
                               uint32_t cls, uint32_t position, uint32_t& error,
                               uint32_t* boardId = nullptr);

// Whether ZEP3D_SIMULATOR is set (to anything): the library then uses the simulator port.
bool SimulatorRequested();
// The port over the simulator that ZEP3D_SIMULATOR names, read at every lookup and open.
DriverPort& SimulatorDriverPort();

}  // namespace zep3d::lib
