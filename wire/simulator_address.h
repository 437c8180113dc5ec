// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator's TCP address and key as text: shared by the simulator port and the simulator,
// which writes what the port reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wire/socket_wire.h"

namespace zep3d::wire {

struct SimulatorAddress {
    uint32_t ipv4 = 0;  // host byte order
    uint16_t port = 0;  // 0 only where a listener may choose its port
};

using SimulatorKey = std::array<uint8_t, wire::kKeySize>;

// "A.B.C.D:PORT" or "localhost:PORT". Only loopback addresses (127.0.0.0/8) are taken: the
// key travels in the clear, and the boards are for this machine's programs only.
std::optional<SimulatorAddress> ParseSimulatorAddress(std::string_view text);
std::string FormatSimulatorAddress(const SimulatorAddress& address);

// A key file's text: 32 hex digits, white space around them allowed.
std::optional<SimulatorKey> ParseSimulatorKey(std::string_view text);
std::string FormatSimulatorKey(const SimulatorKey& key);

}  // namespace zep3d::wire
