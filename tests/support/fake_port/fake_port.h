// SPDX-License-Identifier: LGPL-2.1-or-later
// A scripted in-process driver port for tests and fuzzing: answers from queues that the test
// fills and records every exchange, so tests can assert the exact transfers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "devlib/port/driver_port.h"

namespace zep3d::lib::test::fake {

struct Pipe {
    uint8_t endpoint;
    uint16_t maxPacket;
    uint32_t maxTransfer;
};

// One exchange as the library made it.
struct Exchange {
    uint32_t code = 0;
    uint32_t pipe = 0;          // for bulk codes: the pipe index of the input
    uint32_t outputLength = 0;  // bytes asked for or sent
    std::vector<uint8_t> input;
    std::vector<uint8_t> sent;  // for writes: the bytes that went to the device
};

// The state behind the port: shared by every handle it opens.
struct Bus {
    unsigned primaryCount = 1;  // interfaces present of each class
    unsigned singlePairCount = 0;
    bool openFails = false;
    std::vector<Pipe> pipes = {
        {0x01, 512, 65536}, {0x81, 512, 65536}, {0x02, 512, 1u << 20}, {0x82, 512, 1u << 20}};

    // Per in-pipe queue of USB transfers; a read of c bytes gets min(c, rest of the front one).
    // An empty queue answers 0 bytes. A transfer that is a non-zero multiple of the pipe's max
    // packet is followed by a zero-length one on the command-in pipe (as the board ends its
    // responses) when `zeroLengthPackets` is set.
    std::map<uint32_t, std::deque<std::vector<uint8_t>>> transfers;
    bool zeroLengthPackets = true;

    // Scripted answers for individual reads of a pipe, taken before its transfer queue: each
    // element is the number of bytes that read returns (from the transfer queue, or zeros).
    std::map<uint32_t, std::deque<uint32_t>> readCounts;

    // Failures: the next exchanges with these codes fail with this errno (once each), after
    // `passesBeforeFailure` exchanges of the first failure's code have gone through.
    std::deque<std::pair<uint32_t, uint32_t>> failures;
    unsigned passesBeforeFailure = 0;
    // Writes accept this many bytes at most (to test short writes); 0 = all.
    uint32_t writeLimit = 0;
    // Answers of the descriptor requests, in order; an empty queue answers 0 bytes.
    std::deque<std::vector<uint8_t>> descriptors;

    // Called with every complete write, so tests (and fuzzers) can queue answers on the fly.
    std::function<void(Bus&, uint32_t pipe, const std::vector<uint8_t>& bytes)> onWrite;

    std::vector<Exchange> log;
    unsigned busResets = 0;

    void Queue(uint32_t pipe, std::vector<uint8_t> bytes);
    // Index of the pipe with this endpoint (the last match), or -1.
    int PipeIndex(uint8_t endpoint) const;
    std::vector<uint8_t> InterfaceInfo() const;
    // Lengths of the bulk transfers on one pipe, in order (writes or reads by code).
    std::vector<uint32_t> Lengths(uint32_t code, uint32_t pipe) const;
};

// A response block: status and payload length in the header, then the payload.
std::vector<uint8_t> ResponseBlock(uint32_t status, const std::vector<uint32_t>& payloadWords,
                                   uint32_t totalLength = 0);

class Port : public DriverPort {
public:
    explicit Port(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
    bool FindInterface(InterfaceClass cls, unsigned position, uint32_t& error) override;
    std::unique_ptr<DeviceHandle> OpenDevicePath(InterfaceClass cls, unsigned position,
                                                 uint32_t& error) override;

private:
    std::shared_ptr<Bus> bus_;
};

// Installs a fake port over a fresh bus and returns the bus.
std::shared_ptr<Bus> Install();

}  // namespace zep3d::lib::test::fake
