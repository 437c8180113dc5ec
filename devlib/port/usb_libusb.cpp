// SPDX-License-Identifier: LGPL-2.1-or-later
// UsbDevice over libusb on a usbdevfs node.
#include "usb_libusb.h"

#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "usb_errors.h"

namespace zep3d::lib::usb {
namespace {

struct ContextExit {
    void operator()(libusb_context* c) const { libusb_exit(c); }
};
struct HandleClose {
    void operator()(libusb_device_handle* h) const { libusb_close(h); }
};
struct TransferFree {
    void operator()(libusb_transfer* t) const { libusb_free_transfer(t); }
};
struct ConfigFree {
    void operator()(libusb_config_descriptor* c) const { libusb_free_config_descriptor(c); }
};
using Context = std::unique_ptr<libusb_context, ContextExit>;
using Handle = std::unique_ptr<libusb_device_handle, HandleClose>;
using Transfer = std::unique_ptr<libusb_transfer, TransferFree>;
using Config = std::unique_ptr<libusb_config_descriptor, ConfigFree>;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A transfer's end as its waiting thread sees it. The callback runs in whichever thread is
// handling events; `flag` is for libusb's own wait, `done` (release/acquire) for ours.
struct Completion {
    int flag = 0;
    std::atomic<bool> done{false};
};

void LIBUSB_CALL TransferEnded(libusb_transfer* transfer) {
    auto* completion = static_cast<Completion*>(transfer->user_data);
    completion->flag = 1;
    completion->done.store(true, std::memory_order_release);
}

class LibusbDevice final : public UsbDevice {
public:
    LibusbDevice(std::unique_ptr<FileDescriptor> fd, Context context, Handle handle)
        : fd_(std::move(fd)), context_(std::move(context)), handle_(std::move(handle)) {}
    ~LibusbDevice() override {
        (void)libusb_release_interface(handle_.get(), 0);  // a gone device has nothing to release
    }

    int InterfaceEndpoints(std::vector<Endpoint>& endpoints) override {
        libusb_config_descriptor* raw = nullptr;
        int rc = libusb_get_active_config_descriptor(libusb_get_device(handle_.get()), &raw);
        if (rc < 0) return ErrnoFromLibusbError(rc);
        Config config(raw);
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& interface = config->interface[i];
            for (int a = 0; a < interface.num_altsetting; ++a) {
                const libusb_interface_descriptor& d = interface.altsetting[a];
                if (d.bInterfaceNumber != 0 || d.bAlternateSetting != 0) continue;
                for (int e = 0; e < d.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ep = d.endpoint[e];
                    endpoints.push_back(
                        {ep.bEndpointAddress, ep.bmAttributes, ep.wMaxPacketSize, ep.bInterval});
                }
                return 0;
            }
        }
        return ENODEV;  // no interface 0: not a board
    }

    int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* data,
                      uint16_t length, uint32_t& got) override {
        Transfer transfer(libusb_alloc_transfer(0));
        if (!transfer) return ENOMEM;
        std::vector<uint8_t> buffer(LIBUSB_CONTROL_SETUP_SIZE + length);
        const uint8_t requestType =
            uint8_t(uint8_t(LIBUSB_ENDPOINT_IN) | uint8_t(LIBUSB_REQUEST_TYPE_STANDARD));
        libusb_fill_control_setup(buffer.data(), requestType, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                  uint16_t(type << 8 | index), language, length);
        libusb_fill_control_transfer(transfer.get(), handle_.get(), buffer.data(), TransferEnded,
                                     nullptr, 0);
        if (int e = Run(transfer.get())) return e;
        got = std::min<uint32_t>(uint32_t(std::max(transfer->actual_length, 0)), length);
        if (got) std::memcpy(data, buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, got);
        return 0;
    }

    int BulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t& moved) override {
        if (length > uint32_t(INT_MAX)) return EMSGSIZE;
        Transfer transfer(libusb_alloc_transfer(0));
        if (!transfer) return ENOMEM;
        libusb_fill_bulk_transfer(transfer.get(), handle_.get(), endpoint, data, int(length),
                                  TransferEnded, nullptr, 0);
        int e = Run(transfer.get());
        moved = uint32_t(std::max(transfer->actual_length, 0));
        return e;
    }

    void CancelPendingTransfers() override {
        std::lock_guard lock(mutex_);
        // A transfer that has just ended answers LIBUSB_ERROR_NOT_FOUND, which is fine.
        for (libusb_transfer* t : pending_) (void)libusb_cancel_transfer(t);
    }

    int ResetPort() override {
        int rc = libusb_reset_device(handle_.get());
        // NOT_FOUND: the device came back as another one, which this handle cannot reach.
        return rc == LIBUSB_ERROR_NOT_FOUND ? ENODEV : ErrnoFromLibusbError(rc);
    }

private:
    // Submits `transfer` and waits, without a time-out, until its callback has run. Transfers
    // are registered under the mutex so that a cancel sees each one still allocated.
    int Run(libusb_transfer* transfer) {
        Completion completion;
        transfer->user_data = &completion;
        {
            std::lock_guard lock(mutex_);
            if (int rc = libusb_submit_transfer(transfer); rc < 0) return ErrnoFromLibusbError(rc);
            pending_.push_back(transfer);
        }
        while (!completion.done.load(std::memory_order_acquire)) {
            int rc = libusb_handle_events_completed(context_.get(), &completion.flag);
            if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) {
                // Event handling failed: end the transfer, then still wait for its callback,
                // which must run before the transfer may be freed.
                std::lock_guard lock(mutex_);
                (void)libusb_cancel_transfer(transfer);
            }
        }
        std::lock_guard lock(mutex_);
        pending_.erase(std::find(pending_.begin(), pending_.end(), transfer));
        return ErrnoFromTransferStatus(transfer->status);
    }

    std::unique_ptr<FileDescriptor> fd_;  // outlives the handle that wraps it
    Context context_;                     // one per device: its events are this device's only
    Handle handle_;
    std::mutex mutex_;
    std::vector<libusb_transfer*> pending_;  // submitted and not yet reaped
};

}  // namespace

std::unique_ptr<UsbDevice> OpenLibusbDevice(const std::string& path, int& error) {
    auto fd = std::make_unique<FileDescriptor>(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd->get() < 0) {
        error = errno == ENOENT ? ENODEV : errno;  // a link left behind by an unplugged board
        return nullptr;
    }
    // Only the node given is used: no bus scan and no hot-plug thread. This sets libusb's
    // default for contexts made later; a libusb that does not know the option scans instead.
    (void)libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
    libusb_context* rawContext = nullptr;
    if (int rc = libusb_init(&rawContext); rc < 0) {
        error = ErrnoFromLibusbError(rc);
        return nullptr;
    }
    Context context(rawContext);
    libusb_device_handle* rawHandle = nullptr;
    if (int rc = libusb_wrap_sys_device(context.get(), fd->get(), &rawHandle); rc < 0) {
        error = ErrnoFromLibusbError(rc);
        return nullptr;
    }
    Handle handle(rawHandle);
    if (int rc = libusb_claim_interface(handle.get(), 0); rc < 0) {
        error = ErrnoFromLibusbError(rc);
        return nullptr;
    }
    return std::make_unique<LibusbDevice>(std::move(fd), std::move(context), std::move(handle));
}

}  // namespace zep3d::lib::usb
