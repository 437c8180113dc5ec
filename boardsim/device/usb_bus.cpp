// SPDX-License-Identifier: LGPL-2.1-or-later
// High-speed USB bulk timing.
#include "boardsim/device/usb_bus.h"

#include <algorithm>

namespace zep3d::boardsim {

std::chrono::nanoseconds UsbBus::Book(std::size_t bytes, uint32_t maxPacket) {
    // At least 1, so that the division below cannot be by zero.
    const uint64_t packetSize = std::max<uint32_t>(maxPacket, 1);
    uint64_t packets = std::max<uint64_t>(1, (bytes + packetSize - 1) / packetSize);
    const int64_t present = clock_.Now() / kMicroframe;

    std::lock_guard lock(mutex_);
    if (present > microframe_) {
        microframe_ = present;  // the bus was idle: the transfer starts in this microframe
        packetsUsed_ = 0;
    }
    const uint64_t room = kBulkPacketsPerMicroframe - packetsUsed_;
    if (packets <= room) {
        packetsUsed_ += static_cast<uint32_t>(packets);
    } else {
        // With 32 packets and an unused microframe, 13 fit and 19 remain; these need 2 more
        // microframes, the last of which carries 19 - 13 = 6. The transfer then completes 3
        // microframes after the start of the first.
        packets -= room;
        const uint64_t more = (packets + kBulkPacketsPerMicroframe - 1) / kBulkPacketsPerMicroframe;
        microframe_ += static_cast<int64_t>(more);
        packetsUsed_ = static_cast<uint32_t>(packets - (more - 1) * kBulkPacketsPerMicroframe);
    }
    return (microframe_ + 1) * kMicroframe;
}

}  // namespace zep3d::boardsim
