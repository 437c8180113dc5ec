// SPDX-License-Identifier: LGPL-2.1-or-later
// The pipes of a board's USB interface as its driver reports them: the pipe table built from the
// endpoint descriptors and the interface information record in the driver's 64-bit layout.
#pragma once

#include <cstdint>
#include <vector>

#include "driver_port.h"
#include "usb_device.h"

namespace zep3d::lib::usb {

struct Pipe {
    Endpoint endpoint;
    uint32_t maxTransfer = 0;
};

inline constexpr uint32_t kCommandPipeTransfer = 64u * 1024;  // as a high-speed board's driver
inline constexpr uint32_t kDataPipeTransfer = 1024u * 1024;
// The most pipes whose entries fit in one interface information record.
inline constexpr size_t kMaxPipes =
    (wire::driver::kInterfaceInfoMax - wire::driver::kInfoFirstPipeOffset) /
    wire::driver::kInfoPipeEntrySize;

// One pipe per endpoint, in descriptor order (the pipe index is the position), at most
// kMaxPipes. The command pipes 0x01/0x81 move 64 KiB at a time, except for the single-pair
// class where they are the data pipes too; every other pipe moves 1 MiB.
std::vector<Pipe> PipeTable(const std::vector<Endpoint>& endpoints, InterfaceClass cls);

// The interface information record for `pipes`.
std::vector<uint8_t> InterfaceInformation(const std::vector<Pipe>& pipes);

}  // namespace zep3d::lib::usb
