// SPDX-License-Identifier: LGPL-2.1-or-later
// The libusb implementation of UsbDevice: a usbdevfs node wrapped with libusb_wrap_sys_device,
// asynchronous transfers waited for in a completion loop so that a reset can cancel them.
#pragma once

#include <memory>
#include <string>

#include "usb_device.h"

namespace zep3d::lib::usb {

// Opens the node at `path` read/write, wraps it and claims interface 0; null with an errno in
// `error` when a step fails (nothing stays open then).
std::unique_ptr<UsbDevice> OpenLibusbDevice(const std::string& path, int& error);

}  // namespace zep3d::lib::usb
