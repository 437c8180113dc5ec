// SPDX-License-Identifier: LGPL-2.1-or-later
// Driver control codes, interface classes and the interface information layout that the board's
// driver exposes; shared by the library's driver port and the board simulator.
#pragma once

#include <cstdint>

namespace zep3d::wire::driver {

// Control codes (device type 0x22, function numbers from 0x800). The two low bits give the
// transfer method: 1 = direct, bytes go to the device; 2 = direct, bytes come from the device.
inline constexpr uint32_t kGetInterfaceInfo = 0x222000;     // out: up to 1024 bytes
inline constexpr uint32_t kGetDeviceDescriptor = 0x222004;  // out: 18 bytes
inline constexpr uint32_t kGetConfigDescriptor = 0x222008;  // out: up to 1024 bytes
inline constexpr uint32_t kBusReset = 0x222031;             // no input, no output
inline constexpr uint32_t kGetStringDescriptor = 0x222044;  // in: index, fill, language (16 bit)
inline constexpr uint32_t kBulkRead = 0x22204E;             // in: pipe index; out: bytes read
inline constexpr uint32_t kBulkWrite = 0x222051;            // in: pipe index; out: bytes to write

// True for the codes whose output buffer carries bytes to the device.
inline constexpr bool SendsOutputToDevice(uint32_t code) { return (code & 3u) == 1u; }

inline constexpr uint32_t kInterfaceInfoMax = 1024;
inline constexpr uint32_t kDescriptorMax = 1024;
inline constexpr uint32_t kDeviceDescriptorSize = 18;

// Interface information record in the driver's 64-bit (8-byte pointer) layout.
inline constexpr uint32_t kInfoPipeCountOffset = 16;  // signed 32-bit
inline constexpr uint32_t kInfoFirstPipeOffset = 24;
inline constexpr uint32_t kInfoPipeEntrySize = 24;
inline constexpr uint32_t kPipeMaxPacketOffset = 0;     // unsigned 16-bit
inline constexpr uint32_t kPipeEndpointOffset = 2;      // 8-bit
inline constexpr uint32_t kPipeMaxTransferOffset = 16;  // unsigned 32-bit

// Endpoints.
inline constexpr uint8_t kCommandOut = 0x01;
inline constexpr uint8_t kCommandIn = 0x81;
inline constexpr uint8_t kDataOut = 0x02;
inline constexpr uint8_t kDataIn = 0x82;

// The two device interface classes that identify a board, as directory names (lower case).
enum class InterfaceClass { kPrimary, kSinglePair };
inline constexpr const char* kPrimaryClassGuid = "688450c4-4f90-40d2-871b-359b8d6e3f65";
inline constexpr const char* kSinglePairClassGuid = "c1b7c34b-2a7e-4b8b-9eeb-be549b4df144";
inline constexpr const char* ClassGuid(InterfaceClass c) {
    return c == InterfaceClass::kPrimary ? kPrimaryClassGuid : kSinglePairClassGuid;
}

}  // namespace zep3d::wire::driver
