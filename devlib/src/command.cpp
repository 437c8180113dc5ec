// SPDX-License-Identifier: LGPL-2.1-or-later
// Command blocks and the exchange of one command with its response.
#include "command.h"

#include <cstring>

#include "shared_state.h"

namespace zep3d::lib {
namespace {

// The next sequence number of the selected board, taken under the resource lock. Board numbers
// above 7 have no counter: their commands carry 0.
uint32_t TakeSequenceNumber() {
    ProcessState& p = Process();
    if (p.selectedBoard >= kBoardTableSize) return 0;
    // The read and the increment of the counter belong together under this guard: the counters sit
    // in a shared table, and two callers could otherwise send the same number.
    ResourceLockGuard lock;
    return GetSharedTable().sequence[p.selectedBoard]++;
}

}  // namespace

bool HasDeviceRecord() { return Process().device != nullptr; }

// The vector starts zeroed, so header bytes not stored here and parameters never put go out as 0.
// The sequence number is used up when the block is built, whether or not it is sent.
CommandBlock::CommandBlock(uint32_t code, uint32_t parameterLength)
    : bytes_(wire::kHeaderSize + parameterLength) {
    wire::StoreBe32(&bytes_[wire::kCmdCodeOffset], code);
    wire::StoreBe32(&bytes_[wire::kCmdSequenceOffset], TakeSequenceNumber());
    wire::StoreBe32(&bytes_[wire::kCmdKindOffset], 1);
    wire::StoreBe32(&bytes_[wire::kCmdParamLengthOffset], parameterLength);
}

void CommandBlock::PutWord(uint32_t offset, uint32_t value) {
    uint8_t word[4];
    wire::StoreBe32(word, value);
    PutBytes(offset, word, sizeof word);
}

// Bytes outside the parameters throw from at() before anything is copied. With a parameter length
// of 16, a word at offset 12 ends on the last byte, while one at offset 16 throws. A count of 0
// must leave first, because the check subtracts 1.
void CommandBlock::PutBytes(uint32_t offset, const void* bytes, uint32_t count) {
    if (count == 0) return;
    (void)bytes_.at(wire::kHeaderSize + offset + count - 1);  // bounds check
    std::memcpy(&bytes_[wire::kHeaderSize + offset], bytes, count);
}

uint32_t Exchange(const CommandBlock& block, Response& response, ResponseRule rule,
                  bool* emptyPayload) {
    ProcessState& p = Process();
    uint32_t result =
        Transact(p.commandPipes, block.data(), block.size(), response.data(), response.size());
    if (result != ZEP3D_OK) return result;
    // Leaves before the status is read and before `emptyPayload` is written, so a caller's flag
    // keeps its initial value.
    if (rule == ResponseRule::kNotExamined) return ZEP3D_OK;
    uint32_t status = response.Status();
    bool accepted = status == wire::kStatusSuccess ||
                    (rule == ResponseRule::kStatusQuery && status == wire::kStatusAlsoAccepted);
    // The board's status is merged into the error code: status 5 comes back as 0xE0000005.
    if (!accepted) return ZEP3D_ERR_DEVICE | status;
    bool empty = response.PayloadLength() == 0;
    // Stored ahead of the check below, so the flag is also set when an empty answer is about to
    // fail.
    if (emptyPayload) *emptyPayload = empty;
    if (empty && (rule == ResponseRule::kStatusQuery || rule == ResponseRule::kRequiresPayload))
        return ZEP3D_ERR_DEVICE;
    return ZEP3D_OK;
}

uint32_t SimpleCommand(uint32_t code, std::initializer_list<uint32_t> parameters) {
    CommandBlock block(code, static_cast<uint32_t>(4 * parameters.size()));
    uint32_t offset = 0;
    for (uint32_t word : parameters) {
        block.PutWord(offset, word);
        offset += 4;
    }
    Response response(wire::kHeaderSize);
    return Exchange(block, response, ResponseRule::kPlain);
}

}  // namespace zep3d::lib
