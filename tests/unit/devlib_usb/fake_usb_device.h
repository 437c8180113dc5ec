// SPDX-License-Identifier: LGPL-2.1-or-later
// A fake USB device behind the USB binding's device interface: endpoints and descriptors from
// data, scripted bulk answers, recorded requests, and reads that can wait until cancelled.
#pragma once

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devlib/port/usb_device.h"

namespace zep3d::lib::test {

struct DescriptorRequest {
    uint8_t type, index;
    uint16_t language, length;
    bool operator==(const DescriptorRequest&) const = default;
};

// What the fake device holds and records; shared with the test, since the handle owns the device.
struct FakeUsbState {
    std::vector<usb::Endpoint> endpoints;
    int endpointsError = 0;
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> descriptors;  // absent: a stall
    int transferError = 0;                           // every transfer fails with this
    uint32_t extraBytesReported = 0;                 // a device layer that over-reports
    std::map<uint8_t, std::vector<uint8_t>> reads;   // per in endpoint: the bytes it answers
    std::map<uint8_t, std::vector<uint8_t>> writes;  // per out endpoint: what was sent
    std::vector<DescriptorRequest> descriptorRequests;
    std::vector<std::string> events;  // "cancel", "reset", in order
    bool readsWait = false;           // reads wait until cancelled
    int resetError = 0;

    std::mutex mutex;
    std::condition_variable changed;
    int waitingReads = 0;
    unsigned cancels = 0;
};

class FakeUsbDevice : public usb::UsbDevice {
public:
    explicit FakeUsbDevice(std::shared_ptr<FakeUsbState> state) : s_(std::move(state)) {}

    int InterfaceEndpoints(std::vector<usb::Endpoint>& endpoints) override {
        endpoints = s_->endpoints;
        return s_->endpointsError;
    }

    int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* data,
                      uint16_t length, uint32_t& got) override {
        std::lock_guard lock(s_->mutex);
        s_->descriptorRequests.push_back({type, index, language, length});
        if (s_->transferError) return s_->transferError;
        auto it = s_->descriptors.find({type, index});
        if (it == s_->descriptors.end()) return EPIPE;
        got = std::min<uint32_t>(length, uint32_t(it->second.size()));
        std::memcpy(data, it->second.data(), got);
        got += s_->extraBytesReported;
        return 0;
    }

    int BulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t& moved) override {
        std::unique_lock lock(s_->mutex);
        if (s_->transferError) return s_->transferError;
        if (endpoint & 0x80) {
            if (s_->readsWait) return WaitForCancel(lock);
            const std::vector<uint8_t>& bytes = s_->reads[endpoint];
            moved = std::min<uint32_t>(length, uint32_t(bytes.size()));
            std::memcpy(data, bytes.data(), moved);
        } else {
            s_->writes[endpoint].assign(data, data + length);
            moved = length;
        }
        moved += s_->extraBytesReported;
        return 0;
    }

    void CancelPendingTransfers() override {
        std::lock_guard lock(s_->mutex);
        s_->events.push_back("cancel");
        ++s_->cancels;
        s_->changed.notify_all();
    }

    int ResetPort() override {
        std::lock_guard lock(s_->mutex);
        s_->events.push_back("reset");
        return s_->resetError;
    }

private:
    int WaitForCancel(std::unique_lock<std::mutex>& lock) {
        unsigned seen = s_->cancels;
        ++s_->waitingReads;
        s_->changed.notify_all();
        s_->changed.wait(lock, [&] { return s_->cancels != seen; });
        --s_->waitingReads;
        return ECANCELED;
    }

    std::shared_ptr<FakeUsbState> s_;
};

}  // namespace zep3d::lib::test
