// SPDX-License-Identifier: LGPL-2.1-or-later
// The driver port: the few operations the library needs from a board's driver. Everything above
// it (pipe query, chunked transfers, locking, commands) is the library's own code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wire/driver_codes.h"

namespace zep3d::lib {

using wire::driver::InterfaceClass;

// Result of one driver exchange: success with the byte count moved, or failure with an errno.
struct ExchangeResult {
    bool ok = false;
    uint32_t bytes = 0;
    uint32_t error = 0;
};

// An open device interface (the device handle).
class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;
    // One control exchange. For codes that send to the device, `output` holds the bytes to send.
    // Safe to call from another thread while an exchange is pending only for kBusReset, which
    // aborts what is pending (each pending exchange fails with a system error).
    virtual ExchangeResult ControlExchange(uint32_t code, const void* input, uint32_t inputLength,
                                           void* output, uint32_t outputLength) = 0;

    // What names the board behind the handle for every build and process (its device node,
    // its socket, the simulator's board), set by the port that opened it; empty where the port
    // cannot tell, and the library then names the board by its class and position.
    std::string identity;
};

class DriverPort {
public:
    virtual ~DriverPort() = default;
    // Whether a present interface of `cls` exists at `position`; on absence `error` is set.
    virtual bool FindInterface(InterfaceClass cls, unsigned position, uint32_t& error) = 0;
    // Opens the interface at `position`; null with `error` set on failure.
    virtual std::unique_ptr<DeviceHandle> OpenDevicePath(InterfaceClass cls, unsigned position,
                                                         uint32_t& error) = 0;
    // The identity (DeviceHandle::identity) of the board at `position` without opening it, for
    // a board whose open failed; empty where the port cannot tell.
    virtual std::string IdentityAt(InterfaceClass /*cls*/, unsigned /*position*/) { return {}; }
};

// The port the library uses: chosen from the device directory at first use unless a test
// installed one. Returns a borrowed reference that lives until the next install.
DriverPort& GetDriverPort();
// For tests and embedders: replaces the port (null restores the default directory port).
void InstallDriverPort(std::unique_ptr<DriverPort> port);

}  // namespace zep3d::lib
