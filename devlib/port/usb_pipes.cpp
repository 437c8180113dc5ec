// SPDX-License-Identifier: LGPL-2.1-or-later
// The pipe table and interface information record of the USB binding.
#include "usb_pipes.h"

#include "wire/board_protocol.h"

namespace zep3d::lib::usb {

using namespace wire::driver;

namespace {
// Header fields of the record besides the pipe count.
constexpr uint32_t kInfoLengthOffset = 0;    // unsigned 16-bit: bytes in the record
constexpr uint32_t kPipeIntervalOffset = 3;  // 8-bit
constexpr uint32_t kPipeTypeOffset = 4;  // 32-bit: 0 control, 1 isochronous, 2 bulk, 3 interrupt
constexpr uint16_t kMaxPacketSizeMask = 0x7FF;  // the rest are high-bandwidth bits

uint32_t MaxTransferOf(uint8_t address, InterfaceClass cls) {
    bool commandPipe = address == wire::driver::kCommandOut || address == wire::driver::kCommandIn;
    return commandPipe && cls != InterfaceClass::kSinglePair ? kCommandPipeTransfer
                                                            : kDataPipeTransfer;
}

}  // namespace

std::vector<Pipe> PipeTable(const std::vector<Endpoint>& endpoints, InterfaceClass cls) {
    std::vector<Pipe> pipes;
    for (const Endpoint& e : endpoints) {
        if (pipes.size() == kMaxPipes) break;  // a record holds no more; the device is odd
        pipes.push_back({e, MaxTransferOf(e.address, cls)});
    }
    return pipes;
}

std::vector<uint8_t> InterfaceInformation(const std::vector<Pipe>& pipes) {
    std::vector<uint8_t> info(
        wire::driver::kInfoFirstPipeOffset + pipes.size() * wire::driver::kInfoPipeEntrySize, 0);
    wire::StoreLe16(&info[kInfoLengthOffset], uint16_t(info.size()));
    wire::StoreLe32(&info[wire::driver::kInfoPipeCountOffset], uint32_t(pipes.size()));
    for (size_t i = 0; i < pipes.size(); ++i) {
        uint8_t* entry =
            &info[wire::driver::kInfoFirstPipeOffset + i * wire::driver::kInfoPipeEntrySize];
        const Endpoint& e = pipes[i].endpoint;
        wire::StoreLe16(entry + wire::driver::kPipeMaxPacketOffset,
                        e.maxPacket & kMaxPacketSizeMask);
        entry[wire::driver::kPipeEndpointOffset] = e.address;
        entry[kPipeIntervalOffset] = e.interval;
        wire::StoreLe32(entry + kPipeTypeOffset, e.attributes & 3u);
        wire::StoreLe32(entry + wire::driver::kPipeMaxTransferOffset, pipes[i].maxTransfer);
    }
    return info;
}

}  // namespace zep3d::lib::usb
