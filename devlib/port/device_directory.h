// SPDX-License-Identifier: LGPL-2.1-or-later
// The device directory: one sub-directory per interface class, its entries (sorted by name) are
// the positions 0, 1, 2 ... Each entry is a socket (socket binding) or a link to a USB device
// node (USB binding); anything else is skipped. Where the directory is and which folders are
// trusted: wire/device_folder.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "driver_port.h"

namespace zep3d::lib {

// Path of the board entry at `position` of `cls` in the device directory in use, if there is
// one. Entries that are no boards (wire::EntryProblem) take no position.
std::optional<std::string> InterfaceEntry(InterfaceClass cls, unsigned position);

// The port over the device directory; opens each entry with the binding its type asks for.
class DirectoryPort : public DriverPort {
public:
    bool FindInterface(InterfaceClass cls, unsigned position, uint32_t& error) override;
    std::unique_ptr<DeviceHandle> OpenDevicePath(InterfaceClass cls, unsigned position,
                                                 uint32_t& error) override;
    std::string IdentityAt(InterfaceClass cls, unsigned position) override;
};

}  // namespace zep3d::lib
