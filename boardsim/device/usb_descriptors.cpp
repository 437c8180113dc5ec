// SPDX-License-Identifier: LGPL-2.1-or-later
// Descriptor bytes of a simulated high-speed board.
#include "boardsim/device/usb_descriptors.h"

#include <string>

#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using namespace wire::driver;
using wire::StoreLe16;
using wire::StoreLe32;

namespace {
// The vendor id for open test devices, with a product id from its testing range.
constexpr uint16_t kVendorId = 0x1209;
constexpr uint16_t kProductId = 0x0007;
// This sizes the buffer, while the entries are placed from kInfoFirstPipeOffset; the two have to
// agree.
constexpr uint32_t kInfoHeaderSize = 24;
}  // namespace

// The order matters: BoardDevice takes a caller's pipe index as a position in this list, and both
// descriptions below list the pipes in the same order.
std::vector<PipeInfo> PipesOf(const BoardConfig& c) {
    std::vector<PipeInfo> pipes = {{wire::driver::kCommandOut, c.maxPacket, c.commandTransfer},
                                   {wire::driver::kCommandIn, c.maxPacket, c.commandTransfer}};
    // Other interface classes end with the two command pipes, so index 2 is invalid for them.
    if (c.interfaceClass == InterfaceClass::kPrimary) {
        pipes.push_back({wire::driver::kDataOut, c.maxPacket, c.maxTransfer});
        pipes.push_back({wire::driver::kDataIn, c.maxPacket, c.maxTransfer});
    }
    return pipes;
}

std::vector<uint8_t> InterfaceInformation(const BoardConfig& config) {
    std::vector<PipeInfo> pipes = PipesOf(config);
    // Filled with zeros, so fields not set below read as 0.
    std::vector<uint8_t> info(kInfoHeaderSize + pipes.size() * wire::driver::kInfoPipeEntrySize, 0);
    StoreLe16(info.data(), uint16_t(info.size()));  // length
    info[4] = 0xFF;                                 // vendor-specific interface class
    StoreLe32(info.data() + wire::driver::kInfoPipeCountOffset, uint32_t(pipes.size()));
    for (size_t i = 0; i < pipes.size(); ++i) {
        uint8_t* e =
            info.data() + wire::driver::kInfoFirstPipeOffset + i * wire::driver::kInfoPipeEntrySize;
        StoreLe16(e + wire::driver::kPipeMaxPacketOffset, pipes[i].maxPacket);
        e[wire::driver::kPipeEndpointOffset] = pipes[i].endpoint;
        StoreLe32(e + 4, 2);  // pipe type: bulk
        StoreLe32(e + wire::driver::kPipeMaxTransferOffset, pipes[i].maxTransfer);
    }
    return info;
}

std::vector<uint8_t> DeviceDescriptor() {
    std::vector<uint8_t> d(wire::driver::kDeviceDescriptorSize, 0);
    d[0] = 18;
    d[1] = 1;  // device
    // Binary-coded decimal, low byte first: USB 2.00. The device release further down, 0x0102,
    // reads as 1.02 in the same way.
    StoreLe16(d.data() + 2, 0x0200);
    d[4] = 0xFF;  // vendor-specific class
    d[7] = 64;    // control endpoint max packet
    StoreLe16(d.data() + 8, kVendorId);
    StoreLe16(d.data() + 10, kProductId);
    StoreLe16(d.data() + 12, 0x0102);
    // These three numbers are the indexes StringDescriptor answers to, so they change together.
    d[14] = 1;  // manufacturer string
    d[15] = 2;  // product string
    d[16] = 3;  // serial number string
    d[17] = 1;  // one configuration
    return d;
}

std::vector<uint8_t> ConfigurationDescriptor(const BoardConfig& config) {
    std::vector<PipeInfo> pipes = PipesOf(config);
    // Bytes 2 and 3 are the total length, left at 0 until the endpoints are added. 0x80 means
    // bus-powered, and 250 counts units of 2 mA, so 500 mA.
    std::vector<uint8_t> d = {9,    2, 0,    0,   1,
                              1,    0, 0x80, 250,  // configuration
                              9,    4, 0,    0,   uint8_t(pipes.size()),
                              0xFF, 0, 0,    0};  // interface
    for (const PipeInfo& p : pipes) {
        // One 7-byte endpoint descriptor of type 5, with 2 for bulk. The packet size goes low byte
        // first: 512 becomes 0x00, 0x02.
        d.insert(d.end(),
                 {7, 5, p.endpoint, 2, uint8_t(p.maxPacket), uint8_t(p.maxPacket >> 8), 0});
    }
    // Covers the endpoints too: 9 + 9 + 4 x 7 = 46 bytes with four pipes, 32 with two.
    StoreLe16(d.data() + 2, uint16_t(d.size()));
    return d;
}

// Index 0 holds the language list instead of a text: 0x0409, low byte first.
std::vector<uint8_t> StringDescriptor(const BoardConfig& config, uint8_t index) {
    if (index == 0) return {4, 3, 0x09, 0x04};  // English (United States)
    std::string text;
    if (index == 1)
        text = "Zep simulated devices";
    else if (index == 2)
        text = "ZEP3D camera interface board (simulated)";
    else if (index == 3)
        text = "SIM" + std::to_string(config.number);
    else
        return {};
    // The length counts this 2-byte header and two bytes per character, so "SIM7" gives 10. It
    // must fit one byte, which limits a text to 126 characters.
    std::vector<uint8_t> d = {uint8_t(2 + 2 * text.size()), 3};
    // A zero high byte makes UTF-16 of each character, which holds for ASCII text.
    for (char ch : text) d.insert(d.end(), {uint8_t(ch), 0});
    return d;
}

}  // namespace zep3d::boardsim
