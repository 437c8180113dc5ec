// The device directory: one sub-directory per interface class, its entries (sorted by name) are
// the positions 0, 1, 2 ... Each entry is a socket (socket binding) or a link to a USB device
// node (USB binding).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "driver_port.h"

namespace zep3d {

// The device directory in use: $ZEP3D_DEVICE_DIR, else $XDG_RUNTIME_DIR/zep3d, else
// /tmp/zep3d-<uid>.
std::string deviceDirectory();

// Path of the entry at `position` of `cls`, if there is one.
std::optional<std::string> interfaceEntry(const std::string& directory, InterfaceClass cls,
                                          unsigned position);

// The port over the device directory; opens each entry with the binding its type asks for.
class DirectoryPort : public DriverPort {
public:
    bool findInterface(InterfaceClass cls, unsigned position, uint32_t& error) override;
    std::unique_ptr<DeviceHandle> openDevicePath(InterfaceClass cls, unsigned position,
                                                 uint32_t& error) override;
};

}  // namespace zep3d
