// SPDX-License-Identifier: LGPL-2.1-or-later
// The USB binding of the driver port: a device interface is a usbdevfs node reached through
// libusb, and the driver's control codes become descriptor requests and bulk transfers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver_port.h"
#include "usb_device.h"

namespace zep3d::lib {

// Opens the usbdevfs node at `path` (read and write, interface 0 claimed) as a board of class
// `cls`; null with `error` set when any step fails.
std::unique_ptr<DeviceHandle> OpenUsbDevice(const std::string& path, InterfaceClass cls,
                                            uint32_t& error);

namespace usb {
// The device handle over an opened USB device; its pipe table is read here, once.
std::unique_ptr<DeviceHandle> MakeUsbHandle(std::unique_ptr<UsbDevice> device, InterfaceClass cls,
                                            uint32_t& error);
}  // namespace usb

}  // namespace zep3d::lib
