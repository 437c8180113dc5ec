// SPDX-License-Identifier: LGPL-2.1-or-later
// High-speed USB bulk timing: transfers share 125 µs microframes of a bus, at most 13 packets
// each, and complete at the end of the microframe that carries their last packet.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "boardsim/model/clock.h"

namespace zep3d::boardsim {

inline constexpr std::chrono::nanoseconds kMicroframe = std::chrono::microseconds(125);
// Bulk packets a high-speed bus carries in one microframe (13 x 512 bytes: 53.2 MB/s).
inline constexpr uint32_t kBulkPacketsPerMicroframe = 13;

// One host controller's bus. Thread-safe: boards that share a bus share its microframes.
class UsbBus {
public:
    explicit UsbBus(const Clock& clock) : clock_(clock) {}

    // Books the packets of a transfer of `bytes` (a zero-length transfer is one packet of
    // `maxPacket`-byte packets), from the microframe of the present on, behind every transfer
    // booked before it. Returns the time the transfer completes, on the clock's scale.
    std::chrono::nanoseconds Book(std::size_t bytes, uint32_t maxPacket);

private:
    const Clock& clock_;
    std::mutex mutex_;
    int64_t microframe_ = 0;  // the last microframe that carries booked packets
    uint32_t packetsUsed_ = 0;
};

}  // namespace zep3d::boardsim
