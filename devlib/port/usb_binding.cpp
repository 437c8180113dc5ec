// SPDX-License-Identifier: LGPL-2.1-or-later
// The USB binding of the driver port: control codes translated for one opened USB device.
#include "usb_binding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "usb_libusb.h"
#include "usb_pipes.h"
#include "wire/board_protocol.h"

namespace zep3d::lib {
namespace usb {
namespace {

using namespace wire::driver;

ExchangeResult Failure(int error) { return {false, 0, uint32_t(error)}; }
ExchangeResult Success(uint32_t bytes) { return {true, bytes, 0}; }

// Holds no lock across a transfer: a bus reset from another thread must get through while a
// read waits for a stalled board. The pipe table never changes after the open.
class UsbDeviceHandle final : public DeviceHandle {
public:
    UsbDeviceHandle(std::unique_ptr<UsbDevice> device, std::vector<Pipe> pipes)
        : device_(std::move(device)),
          pipes_(std::move(pipes)),
          info_(InterfaceInformation(pipes_)) {}

    ExchangeResult ControlExchange(uint32_t code, const void* input, uint32_t inputLength,
                                   void* output, uint32_t outputLength) override {
        if ((inputLength && !input) || (outputLength && !output)) return Failure(EFAULT);
        auto* in = static_cast<const uint8_t*>(input);
        auto* out = static_cast<uint8_t*>(output);
        switch (code) {
            case wire::driver::kGetInterfaceInfo:
                return CopyInterfaceInformation(out, outputLength);
            case wire::driver::kGetDeviceDescriptor:
                return Descriptor(kDeviceDescriptorType, 0, 0, out,
                                  std::min(outputLength, wire::driver::kDeviceDescriptorSize));
            case wire::driver::kGetConfigDescriptor:
                return Descriptor(kConfigDescriptorType, 0, 0, out,
                                  std::min(outputLength, wire::driver::kDescriptorMax));
            case wire::driver::kGetStringDescriptor:
                return StringDescriptor(in, inputLength, out, outputLength);
            case wire::driver::kBulkRead:
            case wire::driver::kBulkWrite:
                return Bulk(code == wire::driver::kBulkRead, in, inputLength, out, outputLength);
            case wire::driver::kBusReset:
                return BusReset();
            default:
                return Failure(EINVAL);
        }
    }

private:
    ExchangeResult CopyInterfaceInformation(uint8_t* out, uint32_t outputLength) const {
        uint32_t count = std::min<uint32_t>(outputLength, uint32_t(info_.size()));
        if (count) std::memcpy(out, info_.data(), count);
        return Success(count);
    }

    ExchangeResult Descriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* out,
                              uint32_t length) {
        uint32_t got = 0;
        if (int e = device_->GetDescriptor(type, index, language, out, uint16_t(length), got))
            return Failure(e);
        return Success(std::min(got, length));
    }

    // Input: index (8 bits), a fill byte, language id (16 bits). A device stalls the request
    // for a string it does not have, which answers as an empty descriptor.
    ExchangeResult StringDescriptor(const uint8_t* in, uint32_t inputLength, uint8_t* out,
                                    uint32_t outputLength) {
        if (inputLength < 4) return Failure(EINVAL);
        ExchangeResult r = Descriptor(kStringDescriptorType, in[0], wire::LoadLe16(in + 2), out,
                                      std::min(outputLength, wire::driver::kDescriptorMax));
        if (!r.ok && r.error == EPIPE) return Success(0);
        return r;
    }

    // Input: the pipe index (32 bits, little-endian). A read needs an in pipe, a write an out one.
    ExchangeResult Bulk(bool read, const uint8_t* in, uint32_t inputLength, uint8_t* data,
                        uint32_t length) {
        if (inputLength < 4) return Failure(EINVAL);
        uint32_t index = wire::LoadLe32(in);
        if (index >= pipes_.size()) return Failure(EINVAL);
        uint8_t address = pipes_[index].endpoint.address;
        if (((address & 0x80) != 0) != read) return Failure(EINVAL);
        uint32_t moved = 0;
        if (int e = device_->BulkTransfer(address, data, length, moved)) return Failure(e);
        return Success(std::min(moved, length));
    }

    // What waits is ended first, so the reset never queues behind a stalled transfer.
    ExchangeResult BusReset() {
        device_->CancelPendingTransfers();
        if (int e = device_->ResetPort()) return Failure(e);
        return Success(0);
    }

    std::unique_ptr<UsbDevice> device_;
    const std::vector<Pipe> pipes_;
    const std::vector<uint8_t> info_;
};

}  // namespace

std::unique_ptr<DeviceHandle> MakeUsbHandle(std::unique_ptr<UsbDevice> device, InterfaceClass cls,
                                            uint32_t& error) {
    std::vector<Endpoint> endpoints;
    if (int e = device->InterfaceEndpoints(endpoints)) {
        error = uint32_t(e);
        return nullptr;
    }
    return std::make_unique<UsbDeviceHandle>(std::move(device), PipeTable(endpoints, cls));
}

}  // namespace usb

std::unique_ptr<DeviceHandle> OpenUsbDevice(const std::string& path, InterfaceClass cls,
                                            uint32_t& error) {
    int openError = 0;
    std::unique_ptr<usb::UsbDevice> device = usb::OpenLibusbDevice(path, openError);
    if (!device) {
        error = uint32_t(openError ? openError : ENODEV);
        return nullptr;
    }
    return usb::MakeUsbHandle(std::move(device), cls, error);
}

}  // namespace zep3d::lib
