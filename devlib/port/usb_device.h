// SPDX-License-Identifier: LGPL-2.1-or-later
// What the USB binding needs of one opened USB device: the endpoints of interface 0, standard
// descriptor requests, bulk transfers that wait without a time-out, and a port reset. The
// libusb implementation is in usb_libusb.*; tests put a fake behind the same interface.
#pragma once

#include <cstdint>
#include <vector>

namespace zep3d::lib::usb {

// One endpoint descriptor of interface 0 (alternate setting 0) of the active configuration.
struct Endpoint {
    uint8_t address = 0;
    uint8_t attributes = 0;  // the low two bits are the transfer type
    uint16_t maxPacket = 0;  // wMaxPacketSize as the device describes it
    uint8_t interval = 0;
};

// Standard descriptor types.
inline constexpr uint8_t kDeviceDescriptorType = 1;
inline constexpr uint8_t kConfigDescriptorType = 2;
inline constexpr uint8_t kStringDescriptorType = 3;

// Every result is 0 or an errno value. Calls may come from several threads at once.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    // The endpoints of interface 0, in descriptor order.
    virtual int InterfaceEndpoints(std::vector<Endpoint>& endpoints) = 0;
    // GET_DESCRIPTOR(type, index) with `language` as wIndex; at most `length` bytes into `data`.
    virtual int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* data,
                              uint16_t length, uint32_t& got) = 0;
    // One bulk transfer on `endpoint` (its top bit gives the direction); waits until it ends,
    // however long that takes, or until CancelPendingTransfers ends it with ECANCELED.
    virtual int BulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t& moved) = 0;
    // Ends every transfer of this device now waiting (control and bulk); each fails.
    virtual void CancelPendingTransfers() = 0;
    // A USB port reset of the device.
    virtual int ResetPort() = 0;
};

}  // namespace zep3d::lib::usb
