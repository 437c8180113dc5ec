// SPDX-License-Identifier: LGPL-2.1-or-later
// The Windows driver binding over the table of Win32 calls.
#include "windows_binding.h"

#include <string>

#include "devlib/src/system_errors.h"

namespace zep3d::lib {
namespace {

// The system error of a failed call; never 0, so a failure always carries a code.
uint32_t Failure(const win::DriverCalls& calls) {
    uint32_t error = calls.lastError();
    return error ? error : syserr::kIo;
}

class WindowsDevice : public DeviceHandle {
public:
    WindowsDevice(const win::DriverCalls& calls, win::Handle device, win::Handle event)
        : calls_(calls), device_(device), event_(event) {}
    ~WindowsDevice() override {
        calls_.closeHandle(event_);
        calls_.closeHandle(device_);
    }

    ExchangeResult ControlExchange(uint32_t code, const void* input, uint32_t inputLength,
                                   void* output, uint32_t outputLength) override {
        // A bus reset runs while another thread's exchange is pending on the device's event
        // and overlapped block, so it waits on its own.
        if (code == wire::driver::kBusReset) {
            win::Handle event = calls_.createEvent();
            if (!event) return {false, 0, Failure(calls_)};
            ExchangeResult result = Exchange(code, input, inputLength, output, outputLength, event);
            calls_.closeHandle(event);
            return result;
        }
        return Exchange(code, input, inputLength, output, outputLength, event_);
    }

private:
    ExchangeResult Exchange(uint32_t code, const void* input, uint32_t inputLength, void* output,
                            uint32_t outputLength, win::Handle event) {
        win::OverlappedStorage overlapped{};
        uint32_t bytes = 0;
        if (calls_.deviceIoControl(device_, code, input, inputLength, output, outputLength, &bytes,
                                   event, &overlapped))
            return {true, bytes, 0};
        uint32_t error = Failure(calls_);
        if (error != win::kErrorIoPending) return {false, 0, error};
        // The driver has no time-out of its own: a pending transfer ends with its data, with
        // the device's removal or with a bus reset, which aborts it.
        if (calls_.getOverlappedResult(device_, &overlapped, &bytes)) return {true, bytes, 0};
        return {false, 0, Failure(calls_)};
    }

    const win::DriverCalls& calls_;
    win::Handle device_;
    win::Handle event_;
};

class WindowsPort : public DriverPort {
public:
    explicit WindowsPort(const win::DriverCalls& calls) : calls_(calls) {}

    bool FindInterface(InterfaceClass cls, unsigned position, uint32_t& error) override {
        std::string path;
        error = calls_.interfacePath(wire::driver::ClassGuid(cls), position, path);
        return error == 0;
    }

    std::unique_ptr<DeviceHandle> OpenDevicePath(InterfaceClass cls, unsigned position,
                                                 uint32_t& error) override {
        std::string path;
        if ((error = calls_.interfacePath(wire::driver::ClassGuid(cls), position, path)) != 0)
            return nullptr;
        win::Handle device = calls_.createFile(path.c_str());
        if (!device) {
            error = Failure(calls_);
            return nullptr;
        }
        win::Handle event = calls_.createEvent();
        if (!event) {
            error = Failure(calls_);
            calls_.closeHandle(device);
            return nullptr;
        }
        auto handle = std::make_unique<WindowsDevice>(calls_, device, event);
        handle->identity = "interface " + path;
        return handle;
    }

private:
    const win::DriverCalls& calls_;
};

}  // namespace

std::unique_ptr<DriverPort> MakeWindowsPort(const win::DriverCalls& calls) {
    return std::make_unique<WindowsPort>(calls);
}

}  // namespace zep3d::lib
