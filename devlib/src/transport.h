// SPDX-License-Identifier: LGPL-2.1-or-later
// Driver transport: interface class choice, pipe query, chunked bulk transfers and the two
// locked entry points every command uses.
#pragma once

#include <cstdint>
#include <optional>

#include "library_state.h"

namespace zep3d::lib {

inline constexpr uint32_t kDirectContinuation = 0xFFE00;  // 1 MiB less 512: a read goes on

inline constexpr uint32_t DeviceError(uint32_t code) { return 0xE0000000u | code; }

// The class with exactly one interface present at position 0; sets the single-pair flag.
std::optional<InterfaceClass> ChooseInterfaceClass();
bool FindInterface(InterfaceClass cls, unsigned position);
bool OpenDevicePath(DeviceRecord& record, InterfaceClass cls, unsigned position);

// One driver exchange; notes the byte count or the system error in the record.
bool ControlExchange(DeviceRecord& record, uint32_t code, const void* input, uint32_t inputLength,
                     void* output, uint32_t outputLength);

struct PipeInfo {
    uint32_t index = 0;
    uint32_t maxPacket = 0;
    uint32_t maxTransfer = 0;
};
std::optional<PipeInfo> QueryPipe(DeviceRecord& record, uint8_t endpoint);

uint32_t BulkWrite(const PipePair& pipes, const uint8_t* bytes, uint32_t length);
uint32_t ReadResponse(const PipePair& pipes, uint8_t* destination, uint32_t length, uint32_t& got);
uint32_t ReadDirect(const PipePair& pipes, uint8_t* destination, uint32_t length, uint32_t& got);

// Write a request and, if `response` is given, read the answer; under the transfer lock.
uint32_t Transact(const PipePair& pipes, const uint8_t* request, uint32_t requestLength,
                  uint8_t* response, uint32_t responseLength);
// A direct read on the pair's in pipe under the transfer lock.
uint32_t ReadData(const PipePair& pipes, uint8_t* destination, uint32_t length, uint32_t& got);

}  // namespace zep3d::lib
