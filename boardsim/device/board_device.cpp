// Driver control codes of a simulated board.
#include "boardsim/device/board_device.h"

#include <algorithm>

#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using namespace wire::driver;

namespace {

ExchangeAnswer failed(uint32_t error) { return ExchangeAnswer{false, error, 0, {}}; }

ExchangeAnswer succeeded(std::vector<uint8_t> bytes, uint32_t capacity) {
    if (bytes.size() > capacity) bytes.resize(capacity);
    ExchangeAnswer a{true, 0, uint32_t(bytes.size()), {}};
    if (!bytes.empty()) a.payload.push_back(ownedSegment(std::move(bytes)));
    return a;
}

}  // namespace

BoardDevice::BoardDevice(const BoardConfig& config, const Clock& clock,
                         std::unique_ptr<FramePattern> pattern, UsbBus* bus)
    : config_(config),
      clock_(clock),
      bus_(bus),
      pipes_(pipesOf(config)),
      model_(config, clock, std::move(pattern)) {}

uint64_t BoardDevice::openToken() {
    std::lock_guard lock(mutex_);
    return plugged_ && !shutdown_ ? generation_ : 0;
}

uint32_t BoardDevice::failure(uint64_t token, uint64_t epoch) const {
    if (shutdown_) return kErrorShutdown;
    if (!plugged_ || token != generation_) return kErrorGone;
    if (epoch != resetEpoch_) return kErrorAborted;
    return 0;
}

const PipeInfo* BoardDevice::pipe(std::span<const uint8_t> input) const {
    if (input.size() < 4) return nullptr;
    uint32_t index = wire::loadLe32(input.data());
    return index < pipes_.size() ? &pipes_[index] : nullptr;
}

ExchangeAnswer BoardDevice::exchange(uint64_t token, uint32_t code, std::span<const uint8_t> input,
                                     uint32_t outputLength, std::span<const uint8_t> sent) {
    std::unique_lock lock(mutex_);
    if (uint32_t e = failure(token, resetEpoch_)) return failed(e);
    const uint64_t epoch = resetEpoch_;
    switch (code) {
        case wire::driver::kBulkRead: {
            ExchangeAnswer a = bulkRead(lock, token, input, outputLength);
            return a.ok ? onTheBus(lock, token, epoch, input, a.byteCount, std::move(a)) : a;
        }
        case wire::driver::kBulkWrite: {
            bool resetRequested = false;
            ExchangeAnswer a = bulkWrite(input, sent, resetRequested);
            changed_.notify_all();
            if (a.ok) a = onTheBus(lock, token, epoch, input, sent.size(), std::move(a));
            lock.unlock();
            if (resetRequested && onReset_) onReset_();
            return a;
        }
        case wire::driver::kBusReset:
            // As a port reset: answered even while the board stalls, and it aborts every
            // exchange of this board still waiting, whichever handle made it.
            ++resetEpoch_;
            model_.busReset();
            changed_.notify_all();
            return ExchangeAnswer{true, 0, 0, {}};
        default:
            return describe(code, input, outputLength);
    }
}

ExchangeAnswer BoardDevice::onTheBus(std::unique_lock<std::mutex>& lock, uint64_t token,
                                     uint64_t epoch, std::span<const uint8_t> input, size_t bytes,
                                     ExchangeAnswer answer) {
    const PipeInfo* p = pipe(input);
    if (bus_ == nullptr || p == nullptr) return answer;
    const std::chrono::nanoseconds done = bus_->Book(bytes, p->maxPacket);
    // Sleeps to the deadline (no spinning); a change of the board wakes it to look for faults.
    for (;;) {
        if (uint32_t e = failure(token, epoch)) return failed(e);
        const std::chrono::nanoseconds left = done - clock_.now();
        if (left <= std::chrono::nanoseconds::zero()) return answer;
        changed_.wait_for(lock, left);
    }
}

ExchangeAnswer BoardDevice::bulkRead(std::unique_lock<std::mutex>& lock, uint64_t token,
                                     std::span<const uint8_t> input, uint32_t capacity) {
    const PipeInfo* p = pipe(input);
    TransferQueue* queue = p ? model_.inPipe(p->endpoint) : nullptr;
    if (!queue) return failed(kErrorInvalid);
    uint64_t epoch = resetEpoch_;
    for (;;) {
        if (uint32_t e = failure(token, epoch)) return failed(e);
        bool wait = model_.stalled() && (queue->empty() || queue->readNeedsStalledBytes(capacity));
        if (!wait) break;
        ++waitingReads_;
        changed_.wait(lock);
        --waitingReads_;
    }
    ExchangeAnswer a{true, 0, 0, {}};
    size_t got = 0;
    a.payload = queue->read(capacity, got);
    a.byteCount = uint32_t(got);
    return a;
}

ExchangeAnswer BoardDevice::bulkWrite(std::span<const uint8_t> input, std::span<const uint8_t> sent,
                                      bool& resetRequested) {
    const PipeInfo* p = pipe(input);
    if (!p || (p->endpoint & 0x80) != 0) return failed(kErrorInvalid);
    model_.receive(p->endpoint, sent);
    resetRequested = model_.takeResetRequest();
    return ExchangeAnswer{true, 0, uint32_t(sent.size()), {}};
}

ExchangeAnswer BoardDevice::describe(uint32_t code, std::span<const uint8_t> input,
                                     uint32_t capacity) {
    switch (code) {
        case wire::driver::kGetInterfaceInfo:
            return succeeded(interfaceInformation(config_), capacity);
        case wire::driver::kGetDeviceDescriptor:
            return succeeded(deviceDescriptor(), capacity);
        case wire::driver::kGetConfigDescriptor:
            return succeeded(configurationDescriptor(config_), capacity);
        case wire::driver::kGetStringDescriptor:
            if (input.size() < 4) return failed(kErrorInvalid);
            return succeeded(stringDescriptor(config_, input[0]), capacity);
        default:
            return failed(kErrorInvalid);
    }
}

void BoardDevice::unplug() {
    std::lock_guard lock(mutex_);
    plugged_ = false;
    changed_.notify_all();
}

void BoardDevice::plug() {
    std::lock_guard lock(mutex_);
    if (plugged_) return;
    ++generation_;
    model_.powerOn();
    plugged_ = true;
    changed_.notify_all();
}

unsigned BoardDevice::waitingReads() {
    std::lock_guard lock(mutex_);
    return waitingReads_;
}

bool BoardDevice::plugged() {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void BoardDevice::shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    changed_.notify_all();
}

}  // namespace zep3d::boardsim
