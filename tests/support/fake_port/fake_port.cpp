// SPDX-License-Identifier: LGPL-2.1-or-later
// The scripted fake driver port.
#include "fake_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "wire/board_protocol.h"

namespace zep3d::lib::test::fake {
namespace {

// Answers the driver calls of the library from the state in one Bus, which the test, the port and
// each open handle share. Install puts a Port over a fresh Bus; OpenDevicePath then hands out
// handles, whose ControlExchange logs the request, applies scripted failures and only then
// dispatches on the code. Bulk reads drain what Queue stored for the pipe, and a write can trigger
// onWrite, which may queue the answer for the next read. Nothing here locks the Bus.
class Handle : public DeviceHandle {
public:
    explicit Handle(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}

    ExchangeResult ControlExchange(uint32_t code, const void* input, uint32_t inputLength,
                                   void* output, uint32_t outputLength) override {
        Bus& bus = *bus_;
        Exchange ex;
        ex.code = code;
        ex.outputLength = outputLength;
        auto* in = static_cast<const uint8_t*>(input);
        ex.input.assign(in, in + (input ? inputLength : 0));
        if (inputLength >= 4 && input) ex.pipe = wire::LoadLe32(in);
        auto* out = static_cast<uint8_t*>(output);
        // For a read, the output buffer is only the destination and holds nothing worth recording,
        // so `sent` stays empty.
        if (wire::driver::SendsOutputToDevice(code) && out) ex.sent.assign(out, out + outputLength);
        // Logged before the failure check, so an exchange that is made to fail still shows up in
        // the log and in Lengths.
        bus.log.push_back(ex);

        auto failure = std::find_if(bus.failures.begin(), bus.failures.end(),
                                    [&](auto& f) { return f.first == code; });
        // One counter serves all scripted failures, and only exchanges whose code has a failure
        // waiting use it up. With 2 passes and one failure for a code, its first two exchanges go
        // through, the third fails and the fourth works again.
        if (failure != bus.failures.end() && bus.passesBeforeFailure > 0) {
            --bus.passesBeforeFailure;
        } else if (failure != bus.failures.end()) {
            uint32_t error = failure->second;
            bus.failures.erase(failure);
            return {false, 0, error};
        }
        switch (code) {
            case wire::driver::kGetInterfaceInfo: {
                auto info = bus.InterfaceInfo();
                uint32_t n = std::min<uint32_t>(outputLength, info.size());
                std::memcpy(out, info.data(), n);
                return {true, n, 0};
            }
            case wire::driver::kBusReset:
                ++bus.busResets;
                return {true, 0, 0};
            case wire::driver::kBulkWrite: {
                uint32_t n = bus.writeLimit ? std::min(bus.writeLimit, outputLength) : outputLength;
                // The callback gets ex.sent uncut, even when writeLimit makes the reported count
                // shorter: a limit of 100 on a 512-byte write returns 100. `ex` is a local copy,
                // so it stays valid if the callback changes the log.
                if (bus.onWrite) bus.onWrite(bus, ex.pipe, ex.sent);
                return {true, n, 0};
            }
            case wire::driver::kBulkRead:
                return Read(bus, ex.pipe, out, outputLength);
            default: {  // descriptors: empty answers unless a test scripts them
                if (bus.descriptors.empty()) return {true, 0, 0};
                std::vector<uint8_t> answer = std::move(bus.descriptors.front());
                bus.descriptors.pop_front();
                uint32_t n = std::min<uint32_t>(outputLength, answer.size());
                if (n) std::memcpy(out, answer.data(), n);
                return {true, n, 0};
            }
        }
    }

private:
    // Takes up to `n` bytes off the front transfer of the pipe.
    static uint32_t Take(std::deque<std::vector<uint8_t>>& queue, uint8_t* out, uint32_t n) {
        // One call never crosses into the next transfer. A 700-byte transfer read 512 bytes at a
        // time gives 512, then 188, and a zero-length transfer uses up one read that returns 0.
        if (queue.empty()) return 0;
        auto& front = queue.front();
        uint32_t taken = std::min<uint32_t>(n, front.size());
        if (taken) std::memcpy(out, front.data(), taken);
        front.erase(front.begin(), front.begin() + taken);
        if (front.empty()) queue.pop_front();
        return taken;
    }

    static ExchangeResult Read(Bus& bus, uint32_t pipe, uint8_t* out, uint32_t asked) {
        auto& queue = bus.transfers[pipe];
        auto& counts = bus.readCounts[pipe];
        if (counts.empty()) return {true, Take(queue, out, asked), 0};
        // A scripted count: exactly that many bytes, from the queue where it has them.
        uint32_t n = std::min(asked, counts.front());
        counts.pop_front();
        // A count of 100 with 60 bytes in the front transfer returns those 60 and 40 zeros. A
        // count above `asked` is cut to it and is still used up.
        uint32_t taken = Take(queue, out, n);
        if (n > taken) std::memset(out + taken, 0, n - taken);
        return {true, n, 0};
    }

    std::shared_ptr<Bus> bus_;
};

}  // namespace

void Bus::Queue(uint32_t pipe, std::vector<uint8_t> bytes) {
    bool commandIn = pipe < pipes.size() && pipes[pipe].endpoint == wire::driver::kCommandIn;
    uint32_t maxPacket = commandIn ? pipes[pipe].maxPacket : 0;
    // Must be worked out before `bytes` is moved away. With 512-byte packets, 1024 bytes get an
    // empty transfer after them, 1000 bytes don't.
    bool zlp = zeroLengthPackets && !bytes.empty() && maxPacket && bytes.size() % maxPacket == 0;
    transfers[pipe].push_back(std::move(bytes));
    if (zlp) transfers[pipe].push_back({});
}

int Bus::PipeIndex(uint8_t endpoint) const {
    int found = -1;
    for (size_t i = 0; i < pipes.size(); ++i)
        if (pipes[i].endpoint == endpoint) found = int(i);
    return found;
}

std::vector<uint8_t> Bus::InterfaceInfo() const {
    using namespace wire::driver;
    std::vector<uint8_t> info(wire::driver::kInterfaceInfoMax);
    wire::StoreLe32(&info[wire::driver::kInfoPipeCountOffset], uint32_t(pipes.size()));
    for (size_t i = 0; i < pipes.size(); ++i) {
        size_t at = wire::driver::kInfoFirstPipeOffset + i * wire::driver::kInfoPipeEntrySize;
        // Pipes whose entry would cross the end of the block are left out, while the count stored
        // above still covers all of them.
        if (at + wire::driver::kInfoPipeEntrySize > info.size()) break;
        wire::StoreLe16(&info[at + wire::driver::kPipeMaxPacketOffset], pipes[i].maxPacket);
        info[at + wire::driver::kPipeEndpointOffset] = pipes[i].endpoint;
        wire::StoreLe32(&info[at + wire::driver::kPipeMaxTransferOffset], pipes[i].maxTransfer);
    }
    return info;
}

std::vector<uint32_t> Bus::Lengths(uint32_t code, uint32_t pipe) const {
    std::vector<uint32_t> result;
    for (const Exchange& ex : log)
        if (ex.code == code && ex.pipe == pipe) result.push_back(ex.outputLength);
    return result;
}

std::vector<uint8_t> ResponseBlock(uint32_t status, const std::vector<uint32_t>& payloadWords,
                                   uint32_t totalLength) {
    uint32_t payloadBytes = uint32_t(4 * payloadWords.size());
    // The zero-filled block grows to `totalLength` but never shrinks below header plus payload.
    // Two words give a payload length of 8 in the header, however much padding follows.
    std::vector<uint8_t> block(std::max(totalLength, wire::kHeaderSize + payloadBytes));
    wire::StoreBe32(&block[wire::kRspStatusOffset], status);
    wire::StoreBe32(&block[wire::kRspPayloadLengthOffset], payloadBytes);
    for (size_t i = 0; i < payloadWords.size(); ++i)
        wire::StoreBe32(&block[wire::kHeaderSize + 4 * i], payloadWords[i]);
    return block;
}

bool Port::FindInterface(InterfaceClass cls, unsigned position, uint32_t& error) {
    unsigned count = cls == InterfaceClass::kPrimary ? bus_->primaryCount : bus_->singlePairCount;
    // Positions start at 0, so a count of 1 accepts only position 0. `error` is left untouched on
    // success.
    if (position < count) return true;
    error = ENODEV;
    return false;
}

std::unique_ptr<DeviceHandle> Port::OpenDevicePath(InterfaceClass cls, unsigned position,
                                                   uint32_t& error) {
    // openFails skips the lookup, so the error has to be set in this branch too.
    if (bus_->openFails || !FindInterface(cls, position, error)) {
        error = ENODEV;
        return nullptr;
    }
    return std::make_unique<Handle>(bus_);
}

std::shared_ptr<Bus> Install() {
    auto bus = std::make_shared<Bus>();
    InstallDriverPort(std::make_unique<Port>(bus));
    return bus;
}

}  // namespace zep3d::lib::test::fake
