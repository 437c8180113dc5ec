// SPDX-License-Identifier: LGPL-2.1-or-later
// Simulated boards on an emulated USB bus: each board's model behind a usbdevfs device node of a
// umockdev test bed, linked into a device directory as the udev rule links real
// boards, so the device library reaches it through its libusb binding.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "boardsim/device/board_device.h"
#include "wire/driver_codes.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace zep3d::test::usbemu {

class UsbdevfsBoard;

class EmulatedUsbBus {
public:
    // Whether the process runs with umockdev's preload library (umockdev-wrapper, umockdev-run),
    // without which no emulated node can be opened.
    static bool Available();

    // A fresh test bed; /dev and /sys of this process are the test bed's until destruction.
    EmulatedUsbBus();
    // Ends the emulation; must run before the boards' devices go away.
    ~EmulatedUsbBus();
    EmulatedUsbBus(const EmulatedUsbBus&) = delete;
    EmulatedUsbBus& operator=(const EmulatedUsbBus&) = delete;

    // The device directory the boards are linked into, /dev/zep3d-<pid>: the library keeps a
    // shared table per device directory, which test runs side by side must not share.
    const std::string& DeviceDirectory() const { return directory_; }

    // Plugs `board` in as the next device of bus 1 (device numbers from 2, after the root hub);
    // returns its node, /dev/bus/usb/001/NNN.
    std::string AddBoard(boardsim::BoardDevice& board, wire::driver::InterfaceClass cls);

private:
    UMockdevTestbed* testbed_;
    const std::string directory_;
    std::vector<std::shared_ptr<UsbdevfsBoard>> boards_;
};

}  // namespace zep3d::test::usbemu
