// SPDX-License-Identifier: LGPL-2.1-or-later
// The usbdevfs requests of one open node, answered from the board's driver exchanges.
#include "usbdevfs_session.h"

#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "boardsim/device/usb_descriptors.h"
#include "usbdevfs_board.h"
#include "wire/board_protocol.h"

namespace zep3d::test::usbemu {

using namespace std::chrono_literals;
namespace sim = zep3d::boardsim;

namespace {

// The capabilities of a high-speed host controller without scatter-gather, so libusb splits a
// large bulk transfer into URBs of 16 KiB with continuation flags, as older controllers need.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION;
constexpr size_t kSetupSize = 8;
// How long a non-blocking reap that finds nothing waits for a URB before it answers EAGAIN:
// the node is a plain file to poll(), always ready, so libusb's event loop would spin without it.
constexpr auto kReapPatience = 1ms;

void Answer(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

// The memory behind the ioctl argument, copied from the client; null when it cannot be read.
UMockdevIoctlData* Resolve(UMockdevIoctlData* data, size_t offset, size_t size) {
    GError* error = nullptr;
    UMockdevIoctlData* child = umockdev_ioctl_data_resolve(data, offset, size, &error);
    g_clear_error(&error);  // a null result says it
    return child;
}

// The URB status of a failed driver exchange, as usbdevfs reports each cause.
int UrbStatusOf(uint32_t error) {
    switch (error) {
        case sim::kErrorGone:
            return -ENODEV;
        case sim::kErrorAborted:  // a port reset flushes the endpoints' URBs
        case sim::kErrorShutdown:
            return -ESHUTDOWN;
        case sim::kErrorInvalid:
            return -EPIPE;
        default:
            return -EPROTO;
    }
}

int PipeIndexOf(const sim::BoardDevice& board, uint8_t endpoint) {
    const std::vector<sim::PipeInfo> pipes = sim::PipesOf(board.Config());
    for (size_t i = 0; i < pipes.size(); ++i)
        if (pipes[i].endpoint == endpoint) return int(i);
    return -1;
}

// A standard request on the default pipe: descriptors and the configuration. Fills `out` (at
// most `capacity` bytes) and returns the byte count, or a negative URB status.
int StandardRequest(sim::BoardDevice& board, uint64_t token, const uint8_t* setup, uint8_t* out,
                    size_t capacity) {
    const uint8_t requestType = setup[0], request = setup[1];
    const uint16_t value = wire::LoadLe16(setup + 2), index = wire::LoadLe16(setup + 4);
    capacity = std::min<size_t>(capacity, wire::LoadLe16(setup + 6));
    if (requestType == USB_DIR_IN && request == USB_REQ_GET_CONFIGURATION) {
        if (capacity < 1) return 0;
        out[0] = 1;  // the only configuration
        return 1;
    }
    if (requestType != USB_DIR_IN || request != USB_REQ_GET_DESCRIPTOR) return -EPIPE;
    uint32_t code = 0;
    switch (value >> 8) {
        case USB_DT_DEVICE:
            code = wire::driver::kGetDeviceDescriptor;
            break;
        case USB_DT_CONFIG:
            code = wire::driver::kGetConfigDescriptor;
            break;
        case USB_DT_STRING:
            code = wire::driver::kGetStringDescriptor;
            break;
        default:
            return -EPIPE;
    }
    const uint8_t input[4] = {uint8_t(value), 0, uint8_t(index), uint8_t(index >> 8)};
    sim::ExchangeAnswer a = board.Exchange(token, code, input, uint32_t(capacity), {});
    if (!a.ok) return UrbStatusOf(a.error);
    if (a.byteCount == 0) return -EPIPE;  // a device stalls a request for what it does not have
    size_t at = 0;
    for (const sim::Segment& s : a.payload) {
        size_t n = std::min(s.size, capacity - at);  // never trust more
        std::memcpy(out + at, s.data, n);
        at += n;
    }
    return int(at);
}

}  // namespace

// The URB thread works on copies of the client's URB and buffer; they are copied into the
// client's memory only by the reap that hands the URB out, so nothing the client is sent while
// the URB runs (the answer to its submission) can meet a half-written URB.
struct UsbdevfsSession::Urb {
    UMockdevIoctlData* header = nullptr;  // the client's usbdevfs_urb (a reference of ours)
    UMockdevIoctlData* buffer = nullptr;  // its buffer; null when empty
    unsigned long address = 0;            // where the URB lives in the client
    bool discarded = false;
    // The fields of the client's usbdevfs_urb that the URB thread reads and writes.
    struct State {
        unsigned char type = 0;
        unsigned char endpoint = 0;
        int status = 0;
        unsigned int flags = 0;
        int buffer_length = 0;
        int actual_length = 0;
    } state;
    std::vector<uint8_t> data;
    Urb() = default;
    Urb(const Urb&) = delete;
    Urb& operator=(const Urb&) = delete;
    ~Urb() {
        if (buffer) g_object_unref(buffer);
        if (header) g_object_unref(header);
    }
    State& Fields() { return state; }
    uint8_t* Bytes() { return data.data(); }
    // Brings the client's copy up to date, for the reap's answer to carry back.
    void Publish() {
        auto* client = reinterpret_cast<usbdevfs_urb*>(header->data);
        client->status = state.status;
        client->actual_length = state.actual_length;
        const bool in = state.type == USBDEVFS_URB_TYPE_CONTROL || (state.endpoint & USB_DIR_IN);
        if (buffer && in) std::memcpy(buffer->data, data.data(), data.size());
    }
};

UsbdevfsSession::UsbdevfsSession(UsbdevfsBoard& owner, uint64_t token)
    : owner_(owner), token_(token), worker_([this] { Run(); }) {}

UsbdevfsSession::~UsbdevfsSession() {
    End();
    Join();
}

void UsbdevfsSession::Join() {
    if (worker_.joinable()) worker_.join();
}

bool UsbdevfsSession::Present() const {
    return token_ != 0 && owner_.Board().OpenToken() == token_;
}

void UsbdevfsSession::End() {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    queued_.clear();
    reapable_.clear();
    if (waitingReap_) {
        g_object_unref(waitingReapArg_);
        g_object_unref(waitingReap_);
        waitingReap_ = nullptr;
        waitingReapArg_ = nullptr;
    }
    owner_.Release(this);
    changed_.notify_all();
}

void UsbdevfsSession::Handle(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    switch (request) {
        case USBDEVFS_SUBMITURB:
            return Submit(client);
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            return Reap(client, request == USBDEVFS_REAPURB);
        case USBDEVFS_DISCARDURB:
            return Discard(client);
        case USBDEVFS_CONTROL:
            return Control(client);
        case USBDEVFS_RESET:
            return ResetPort(client);
        default:
            break;
    }
    if (!Present()) return Answer(client, -1, ENODEV);
    switch (request) {
        case USBDEVFS_CONNECTINFO: {
            UMockdevIoctlData* info = Resolve(arg, 0, sizeof(usbdevfs_connectinfo));
            if (!info) return Answer(client, -1, EFAULT);
            auto* c = reinterpret_cast<usbdevfs_connectinfo*>(info->data);
            c->devnum = owner_.DeviceNumber();
            c->slow = 0;
            g_object_unref(info);
            return Answer(client, 0, 0);
        }
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* caps = Resolve(arg, 0, sizeof(uint32_t));
            if (!caps) return Answer(client, -1, EFAULT);
            std::memcpy(caps->data, &kCapabilities, sizeof kCapabilities);
            g_object_unref(caps);
            return Answer(client, 0, 0);
        }
        case USBDEVFS_GET_SPEED:
            return Answer(client, USB_SPEED_HIGH, 0);
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM:
        case USBDEVFS_RELEASEINTERFACE: {
            // Both argument layouts start with the interface number.
            UMockdevIoctlData* number = Resolve(arg, 0, sizeof(unsigned int));
            if (!number) return Answer(client, -1, EFAULT);
            unsigned int interface = 0;
            std::memcpy(&interface, number->data, sizeof interface);
            g_object_unref(number);
            if (interface != 0) return Answer(client, -1, EINVAL);
            if (request != USBDEVFS_RELEASEINTERFACE) return Claim(client);
            owner_.Release(this);
            return Answer(client, 0, 0);
        }
        case USBDEVFS_GETDRIVER:
            return Answer(client, -1, ENODATA);  // no kernel driver bound
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
            return Answer(client, 0, 0);
        default:
            return Answer(client, -1, ENOTTY);
    }
}

// Closing a node frees its claim at once, but here the close arrives as an event of its own,
// which may still wait behind a claim made right after it: a claim that meets another node's
// is answered once umockdev's thread has nothing else pending (a few idle turns).
struct UsbdevfsSession::PendingClaim {
    UsbdevfsSession* session;
    UMockdevIoctlClient* client;  // a reference of ours
    int turnsLeft;
};

void UsbdevfsSession::Claim(UMockdevIoctlClient* client) {
    if (owner_.Claim(this)) return Answer(client, 0, 0);
    auto* pending =
        new PendingClaim{this, static_cast<UMockdevIoctlClient*>(g_object_ref(client)), 8};
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, &UsbdevfsSession::RetryClaim, pending, nullptr);
    // The handler runs on the test bed's thread, whose context is its thread default.
    g_source_attach(idle, g_main_context_get_thread_default());
    g_source_unref(idle);
}

gboolean UsbdevfsSession::RetryClaim(gpointer data) {
    auto* pending = static_cast<PendingClaim*>(data);
    if (pending->session->owner_.Claim(pending->session)) {
        Answer(pending->client, 0, 0);
    } else if (--pending->turnsLeft > 0) {
        return G_SOURCE_CONTINUE;
    } else {
        Answer(pending->client, -1, EBUSY);
    }
    g_object_unref(pending->client);
    delete pending;
    return G_SOURCE_REMOVE;
}

void UsbdevfsSession::Submit(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    auto urb = std::make_shared<Urb>();
    std::memcpy(&urb->address, arg->data, sizeof urb->address);  // before resolving replaces it
    urb->header = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (!urb->header) return Answer(client, -1, EFAULT);
    const auto* submitted = reinterpret_cast<const usbdevfs_urb*>(urb->header->data);
    Urb::State& u = urb->Fields();
    u.type = submitted->type;
    u.endpoint = submitted->endpoint;
    u.flags = submitted->flags;
    u.buffer_length = submitted->buffer_length;
    if (u.buffer_length < 0) return Answer(client, -1, EINVAL);
    if (u.buffer_length > 0) {
        urb->buffer = Resolve(urb->header, offsetof(usbdevfs_urb, buffer), size_t(u.buffer_length));
        if (!urb->buffer) return Answer(client, -1, EFAULT);
        urb->data.assign(urb->buffer->data, urb->buffer->data + u.buffer_length);
    }
    if (!Present()) return Answer(client, -1, ENODEV);
    if (u.type == USBDEVFS_URB_TYPE_CONTROL) {
        if (u.buffer_length < int(kSetupSize)) return Answer(client, -1, EINVAL);
    } else if (u.type != USBDEVFS_URB_TYPE_BULK || PipeIndexOf(owner_.Board(), u.endpoint) < 0) {
        return Answer(client, -1, EINVAL);
    }
    std::lock_guard lock(mutex_);
    if (u.type == USBDEVFS_URB_TYPE_BULK) {
        if ((u.flags & USBDEVFS_URB_BULK_CONTINUATION) == 0)
            disabledEndpoints_.erase(u.endpoint);  // a new transfer starts
        else if (disabledEndpoints_.count(u.endpoint))
            return Answer(client, -1, EREMOTEIO);  // its transfer already ended short
    }
    u.status = -EINPROGRESS;
    u.actual_length = 0;
    queued_.push_back(std::move(urb));
    changed_.notify_all();
    Answer(client, 0, 0);
}

void UsbdevfsSession::Reap(UMockdevIoctlClient* client, bool wait) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::unique_lock lock(mutex_);
    if (reapable_.empty() && !wait)
        changed_.wait_for(lock, kReapPatience, [&] { return !reapable_.empty() || ended_; });
    if (reapable_.empty()) {
        if (!Present()) return Answer(client, -1, ENODEV);
        if (!wait || waitingReap_) return Answer(client, -1, EAGAIN);
        // The client's pointer is read now, while the client waits on this request.
        UMockdevIoctlData* target = Resolve(arg, 0, sizeof(void*));
        if (!target) return Answer(client, -1, EFAULT);
        waitingReap_ = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
        waitingReapArg_ = target;
        return;
    }
    std::shared_ptr<Urb> urb = std::move(reapable_.front());
    reapable_.pop_front();
    UMockdevIoctlData* target = Resolve(arg, 0, sizeof(void*));
    if (!target) return Answer(client, -1, EFAULT);
    // The client's pointer now names its URB; answering copies the URB and its buffer back.
    urb->Publish();
    umockdev_ioctl_data_set_ptr(target, 0, urb->header);
    g_object_unref(target);
    Answer(client, 0, 0);
}

void UsbdevfsSession::Finish(std::shared_ptr<Urb> urb) {
    if (!waitingReap_) {
        reapable_.push_back(std::move(urb));
        changed_.notify_all();
        return;
    }
    // The client sent this reap after its submissions were answered: no answer still copies.
    urb->Publish();
    umockdev_ioctl_data_set_ptr(waitingReapArg_, 0, urb->header);
    Answer(waitingReap_, 0, 0);  // thread-safe: the answer is sent from umockdev's own thread
    g_object_unref(waitingReapArg_);
    g_object_unref(waitingReap_);
    waitingReap_ = nullptr;
    waitingReapArg_ = nullptr;
}

// The argument is the URB's address itself.
void UsbdevfsSession::Discard(UMockdevIoctlClient* client) {
    unsigned long address = 0;
    std::memcpy(&address, umockdev_ioctl_client_get_arg(client)->data, sizeof address);
    std::lock_guard lock(mutex_);
    auto it = std::find_if(queued_.begin(), queued_.end(),
                           [&](const std::shared_ptr<Urb>& u) { return u->address == address; });
    if (it != queued_.end()) {
        std::shared_ptr<Urb> urb = std::move(*it);
        queued_.erase(it);
        urb->Fields().status = -ENOENT;
        Finish(std::move(urb));
        return Answer(client, 0, 0);
    }
    // A URB on the board completes as discarded when its exchange ends; on a stalled board
    // that takes the port reset which follows a cancel.
    if (running_ && running_->address == address && !running_->discarded) {
        running_->discarded = true;
        return Answer(client, 0, 0);
    }
    Answer(client, -1, EINVAL);  // already complete: it waits to be reaped
}

void UsbdevfsSession::CancelContinuations(uint8_t endpoint) {
    bool nextTransferQueued = false;
    for (auto it = queued_.begin(); it != queued_.end();) {
        Urb::State& u = (*it)->Fields();
        if (u.endpoint != endpoint) {
            ++it;
            continue;
        }
        if ((u.flags & USBDEVFS_URB_BULK_CONTINUATION) == 0) {
            nextTransferQueued = true;
            break;
        }
        u.status = -ECONNRESET;
        std::shared_ptr<Urb> urb = std::move(*it);
        it = queued_.erase(it);
        Finish(std::move(urb));
    }
    if (!nextTransferQueued) disabledEndpoints_.insert(endpoint);
}

void UsbdevfsSession::Control(UMockdevIoctlClient* client) {
    if (!Present()) return Answer(client, -1, ENODEV);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* transfer = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
    if (!transfer) return Answer(client, -1, EFAULT);
    auto* c = reinterpret_cast<usbdevfs_ctrltransfer*>(transfer->data);
    uint8_t setup[kSetupSize] = {c->bRequestType, c->bRequest};
    wire::StoreLe16(setup + 2, c->wValue);
    wire::StoreLe16(setup + 4, c->wIndex);
    wire::StoreLe16(setup + 6, c->wLength);
    std::vector<uint8_t> reply(c->wLength);
    int n = StandardRequest(owner_.Board(), token_, setup, reply.data(), reply.size());
    if (n > 0) {
        UMockdevIoctlData* data =
            Resolve(transfer, offsetof(usbdevfs_ctrltransfer, data), size_t(c->wLength));
        if (!data) {
            g_object_unref(transfer);
            return Answer(client, -1, EFAULT);
        }
        std::memcpy(data->data, reply.data(), size_t(n));
        g_object_unref(data);
    }
    g_object_unref(transfer);
    if (n < 0) return Answer(client, -1, -n);
    Answer(client, n, 0);
}

void UsbdevfsSession::ResetPort(UMockdevIoctlClient* client) {
    // The board's bus reset ends every exchange waiting on it, in any process.
    sim::ExchangeAnswer a = owner_.Board().Exchange(token_, wire::driver::kBusReset, {}, 0, {});
    if (!a.ok) return Answer(client, -1, a.error == sim::kErrorGone ? ENODEV : EIO);
    Answer(client, 0, 0);
}

void UsbdevfsSession::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return ended_ || !queued_.empty(); });
        if (ended_) return;
        running_ = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        Process(*running_);  // outside the lock: a stalled board holds only this thread
        lock.lock();
        std::shared_ptr<Urb> urb = std::move(running_);
        Urb::State& u = urb->Fields();
        if (urb->discarded) u.status = -ENOENT;
        const uint8_t endpoint = u.endpoint;
        // A bulk URB that ended short (with SHORT_NOT_OK) or failed ends its transfer.
        const bool endsTransfer = u.type == USBDEVFS_URB_TYPE_BULK && u.status < 0 &&
                                  u.status != -ENOENT && u.status != -ECONNRESET;
        if (ended_) return;
        Finish(std::move(urb));
        if (endsTransfer) CancelContinuations(endpoint);
    }
}

void UsbdevfsSession::Process(Urb& urb) {
    if (urb.Fields().type == USBDEVFS_URB_TYPE_CONTROL)
        RunControl(urb);
    else
        RunBulk(urb);
}

void UsbdevfsSession::RunControl(Urb& urb) {
    Urb::State& u = urb.Fields();
    int n = StandardRequest(owner_.Board(), token_, urb.Bytes(), urb.Bytes() + kSetupSize,
                            size_t(u.buffer_length) - kSetupSize);
    u.status = n < 0 ? n : 0;
    u.actual_length = n < 0 ? 0 : n;  // the data stage only
}

// One URB is one bulk exchange: an in-URB takes what the board has of its current transfer, up
// to the URB's size, so a transfer split into URBs is handed out URB by URB.
void UsbdevfsSession::RunBulk(Urb& urb) {
    Urb::State& u = urb.Fields();
    uint8_t input[4];
    wire::StoreLe32(input, uint32_t(PipeIndexOf(owner_.Board(), u.endpoint)));
    const uint32_t length = uint32_t(u.buffer_length);
    sim::ExchangeAnswer a;
    if (u.endpoint & USB_DIR_IN) {
        a = owner_.Board().Exchange(token_, wire::driver::kBulkRead, input, length, {});
        size_t at = 0;
        for (const sim::Segment& s : a.payload) {
            size_t n = std::min<size_t>(s.size, length - at);  // never trust more
            std::memcpy(urb.Bytes() + at, s.data, n);
            at += n;
        }
        u.actual_length = int(at);
        const bool shortRead = at < length && (u.flags & USBDEVFS_URB_SHORT_NOT_OK) != 0;
        u.status = !a.ok ? UrbStatusOf(a.error) : shortRead ? -EREMOTEIO : 0;
    } else {
        a = owner_.Board().Exchange(token_, wire::driver::kBulkWrite, input, 0,
                                    std::span<const uint8_t>(urb.Bytes(), length));
        u.actual_length = a.ok ? int(length) : 0;
        u.status = a.ok ? 0 : UrbStatusOf(a.error);
    }
}

}  // namespace zep3d::test::usbemu
