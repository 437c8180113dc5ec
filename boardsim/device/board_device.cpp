// SPDX-License-Identifier: LGPL-2.1-or-later
// Driver control codes of a simulated board.
#include "boardsim/device/board_device.h"

#include <algorithm>

#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using namespace wire::driver;

namespace {

ExchangeAnswer Failed(uint32_t error) { return ExchangeAnswer{false, error, 0, {}}; }

// Cuts an answer longer than the caller's buffer instead of failing it: 18 bytes for a capacity of
// 8 give 8 bytes and a byteCount of 8. An empty answer succeeds without a segment.
ExchangeAnswer Succeeded(std::vector<uint8_t> bytes, uint32_t capacity) {
    if (bytes.size() > capacity) bytes.resize(capacity);
    // The count is taken here because `bytes` is moved away on the next line.
    ExchangeAnswer a{true, 0, uint32_t(bytes.size()), {}};
    if (!bytes.empty()) a.payload.push_back(OwnedSegment(std::move(bytes)));
    return a;
}

}  // namespace

// The clock and the bus are kept by reference and pointer, so both must outlive the device.
BoardDevice::BoardDevice(const BoardConfig& config, const Clock& clock,
                         std::unique_ptr<FramePattern> pattern, UsbBus* bus)
    : config_(config),
      clock_(clock),
      bus_(bus),
      pipes_(PipesOf(config)),
      model_(config, clock, std::move(pattern)) {}

// generation_ starts at 1 and only grows, which keeps 0 free to mean that no board can be opened.
uint64_t BoardDevice::OpenToken() {
    std::lock_guard lock(mutex_);
    return plugged_ && !shutdown_ ? generation_ : 0;
}

// The caller holds mutex_. Shutdown is reported ahead of a missing board, and that ahead of a
// reset. A handle opened at generation 1 gets kErrorGone once Plug has made it 2, although the
// board is present again.
uint32_t BoardDevice::Failure(uint64_t token, uint64_t epoch) const {
    if (shutdown_) return kErrorShutdown;
    if (!plugged_ || token != generation_) return kErrorGone;
    if (epoch != resetEpoch_) return kErrorAborted;
    return 0;
}

// The first four bytes of the input are a little-endian index into pipes_, not an endpoint
// address. As pipes_ is const, the pointer stays valid while a wait releases the lock.
const PipeInfo* BoardDevice::Pipe(std::span<const uint8_t> input) const {
    if (input.size() < 4) return nullptr;
    uint32_t index = wire::LoadLe32(input.data());
    return index < pipes_.size() ? &pipes_[index] : nullptr;
}

ExchangeAnswer BoardDevice::Exchange(uint64_t token, uint32_t code, std::span<const uint8_t> input,
                                     uint32_t outputLength, std::span<const uint8_t> sent,
                                     uint32_t peer) {
    std::unique_lock lock(mutex_);
    const auto failed = [&](uint32_t error) {
        model_.Trace().Note(BoardTrace::Event::kFailed, peer, code, error);
        return Failed(error);
    };
    // Passing the current epoch makes the reset test pass: a reset that is already over must not
    // fail a new exchange.
    if (uint32_t e = Failure(token, resetEpoch_)) return failed(e);
    // Remembered before any wait, so that OnTheBus notices a reset that came in while the lock was
    // released.
    const uint64_t epoch = resetEpoch_;
    switch (code) {
        case wire::driver::kBulkRead: {
            ExchangeAnswer a = BulkRead(lock, token, input, outputLength, peer);
            if (a.ok) a = OnTheBus(lock, token, epoch, input, a.byteCount, std::move(a));
            if (!a.ok) model_.Trace().Note(BoardTrace::Event::kFailed, peer, code, a.error);
            return a;
        }
        case wire::driver::kBulkWrite: {
            bool resetRequested = false;
            if (const PipeInfo* p = Pipe(input))
                model_.Trace().Note(BoardTrace::Event::kWrite, peer, p->endpoint,
                                    uint32_t(sent.size()));
            ExchangeAnswer a = BulkWrite(input, sent, resetRequested);
            // The bytes just received may have changed what a waiting read depends on, so the
            // waiters test their conditions again.
            changed_.notify_all();
            if (a.ok) a = OnTheBus(lock, token, epoch, input, sent.size(), std::move(a));
            if (!a.ok) model_.Trace().Note(BoardTrace::Event::kFailed, peer, code, a.error);
            // The handler runs without the lock, since one that calls back into this device would
            // otherwise block on mutex_. It is called even when the transfer failed on the bus
            // after the board took the bytes.
            lock.unlock();
            if (resetRequested && onReset_) onReset_();
            return a;
        }
        case wire::driver::kBusReset:
            // As a port reset: answered even while the board stalls, and it aborts every
            // exchange of this board still waiting, whichever handle made it.
            ++resetEpoch_;
            // The waiters cannot see a half-finished reset: they need mutex_ to go on, and it is
            // held until the return below.
            model_.BusReset();
            changed_.notify_all();
            return ExchangeAnswer{true, 0, 0, {}};
        default:
            return Describe(code, input, outputLength);
    }
}

ExchangeAnswer BoardDevice::OnTheBus(std::unique_lock<std::mutex>& lock, uint64_t token,
                                     uint64_t epoch, std::span<const uint8_t> input, size_t bytes,
                                     ExchangeAnswer answer) {
    const PipeInfo* p = Pipe(input);
    if (bus_ == nullptr || p == nullptr) return answer;
    // Booked once, outside the loop; a wake-up before the deadline must not take bus time again.
    const std::chrono::nanoseconds done = bus_->Book(bytes, p->maxPacket);
    // Sleeps to the deadline (no spinning); a change of the board wakes it to look for faults.
    for (;;) {
        // Tested before the deadline, so a fault found on the last wake-up still fails the
        // transfer.
        if (uint32_t e = Failure(token, epoch)) return Failed(e);
        const std::chrono::nanoseconds left = done - clock_.Now();
        if (left <= std::chrono::nanoseconds::zero()) return answer;
        changed_.wait_for(lock, left);
    }
}

ExchangeAnswer BoardDevice::BulkRead(std::unique_lock<std::mutex>& lock, uint64_t token,
                                     std::span<const uint8_t> input, uint32_t capacity,
                                     uint32_t peer) {
    const PipeInfo* p = Pipe(input);
    TransferQueue* queue = p ? model_.InPipe(p->endpoint) : nullptr;
    if (!queue) return Failed(kErrorInvalid);
    // The lock has been held since Exchange took its own copy, so both epochs are the same.
    uint64_t epoch = resetEpoch_;
    for (;;) {
        if (uint32_t e = Failure(token, epoch)) return Failed(e);
        // Without a stall an empty queue does not block the read. During a stall, bytes already
        // queued can still be read unless this read would also need stalled ones.
        bool wait = model_.Stalled() && (queue->empty() || queue->ReadNeedsStalledBytes(capacity));
        if (!wait) break;
        // Counted under mutex_, which the wait gives up only after the increment, so WaitingReads
        // sees a read that really is waiting.
        ++waitingReads_;
        changed_.wait(lock);
        --waitingReads_;
    }
    ExchangeAnswer a{true, 0, 0, {}};
    size_t got = 0;
    a.payload = queue->Read(capacity, got);
    a.byteCount = uint32_t(got);
    model_.Trace().Note(BoardTrace::Event::kRead, peer, p->endpoint, capacity, uint32_t(got));
    return a;
}

ExchangeAnswer BoardDevice::BulkWrite(std::span<const uint8_t> input, std::span<const uint8_t> sent,
                                      bool& resetRequested) {
    const PipeInfo* p = Pipe(input);
    // Bit 0x80 of an endpoint address marks the direction towards the host, so 0x81 cannot be
    // written to.
    if (!p || (p->endpoint & 0x80) != 0) return Failed(kErrorInvalid);
    model_.Receive(p->endpoint, sent);
    resetRequested = model_.TakeResetRequest();
    return ExchangeAnswer{true, 0, uint32_t(sent.size()), {}};
}

ExchangeAnswer BoardDevice::Describe(uint32_t code, std::span<const uint8_t> input,
                                     uint32_t capacity) {
    switch (code) {
        case wire::driver::kGetInterfaceInfo:
            return Succeeded(InterfaceInformation(config_), capacity);
        case wire::driver::kGetDeviceDescriptor:
            return Succeeded(DeviceDescriptor(), capacity);
        case wire::driver::kGetConfigDescriptor:
            return Succeeded(ConfigurationDescriptor(config_), capacity);
        case wire::driver::kGetStringDescriptor:
            if (input.size() < 4) return Failed(kErrorInvalid);
            // Only the first input byte selects the string. An index without a string succeeds
            // with zero bytes.
            return Succeeded(StringDescriptor(config_, input[0]), capacity);
        default:
            return Failed(kErrorInvalid);
    }
}

// The generation stays as it is: old handles fail now because plugged_ is false, and after a
// replug because Plug raises the generation.
void BoardDevice::Unplug() {
    std::lock_guard lock(mutex_);
    plugged_ = false;
    model_.Trace().Note(BoardTrace::Event::kUnplug, 0);
    changed_.notify_all();
}

void BoardDevice::Plug() {
    std::lock_guard lock(mutex_);
    // Plugging a present board changes nothing, so its open handles and model state survive.
    if (plugged_) return;
    ++generation_;
    model_.Trace().Note(BoardTrace::Event::kPlug, 0);
    model_.PowerOn();
    plugged_ = true;
    changed_.notify_all();
}

unsigned BoardDevice::WaitingReads() {
    std::lock_guard lock(mutex_);
    return waitingReads_;
}

std::string BoardDevice::Describe() {
    std::lock_guard lock(mutex_);
    return "plugged " + std::to_string(plugged_) + ", generation " + std::to_string(generation_) +
           ", reset epoch " + std::to_string(resetEpoch_) + ", waiting reads " +
           std::to_string(waitingReads_) + ", " + model_.DescribeState();
}

bool BoardDevice::Plugged() {
    std::lock_guard lock(mutex_);
    return plugged_;
}

// Nothing clears the flag again, so later opens get token 0 and later exchanges kErrorShutdown.
void BoardDevice::Shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    changed_.notify_all();
}

}  // namespace zep3d::boardsim
