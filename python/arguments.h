// SPDX-License-Identifier: LGPL-2.1-or-later
// The module's argument checks: every argument a script passes is checked here, before any board
// call, and a bad one raises ValueError or TypeError with the argument's name.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/limits.h"
#include "python/board_session.h"

namespace zep3d::python {

// The limits every front end checks (client/limits.h).
using client::kLargest8BitRegister;
using client::kLargestBoardNumber;
using client::kLargestImage;
using client::kLargestPosition;
using client::kLargestRecordedFrames;
using client::kLargestRegister;
using client::kLargestSlave;
using client::kLargestTimeoutSeconds;
inline constexpr std::size_t kLargestBlock = client::kLargestRegisterBlock;
inline constexpr double kDefaultTimeoutSeconds = 10;

// Python ints of any size arrive here; a number outside 0..largest is a ValueError.
uint32_t InRange(const pybind11::int_& number, uint64_t largest, const char* what);
// Seconds as a time-out; None: no bound.
std::optional<Milliseconds> TimeoutOf(const std::optional<double>& seconds);
// The board's time-out unless the call gives its own ("board" keeps it).
std::optional<Milliseconds> CallTimeout(const BoardSession& session,
                                        const pybind11::object& timeout);
std::optional<client::InterfaceClass> ClassOf(const std::optional<std::string>& name);
DirectoryRequest DirectoryOf(const std::optional<std::string>& deviceDir,
                             const std::optional<std::string>& interfaceClass);
void CheckPictureType(int32_t type);
uint16_t RegisterOf(const pybind11::int_& reg, bool reg16);
// Any bytes-like object (bytes, bytearray, memoryview, a numpy array) as its bytes.
std::vector<uint8_t> BytesOf(const pybind11::object& data, std::size_t largest, const char* what);

}  // namespace zep3d::python
