// SPDX-License-Identifier: LGPL-2.1-or-later
// The command channel: command blocks, the exchange pattern and the response rules.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "transport.h"
#include "wire/board_protocol.h"
#include "zep3d.h"

namespace zep3d::lib {

// A command block under construction: header plus big-endian parameter words and bytes.
class CommandBlock {
public:
    // Takes the next sequence number of the selected board.
    CommandBlock(uint32_t code, uint32_t parameterLength);
    void PutWord(uint32_t offset, uint32_t value);  // at parameter offset
    void PutBytes(uint32_t offset, const void* bytes, uint32_t count);
    const uint8_t* data() const { return bytes_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// What a command accepts in its answer.
enum class ResponseRule {
    kPlain,            // status 1; payload not examined
    kStatusQuery,      // status 1 or 0x13; empty payload fails
    kRequiresPayload,  // status 1; empty payload fails
    kOptionalPayload,  // status 1; empty payload is success with nothing to hand out
    kNotExamined,
};

// A response read into a buffer of its full length; missing bytes read as zero.
class Response {
public:
    explicit Response(uint32_t length) : bytes_(length) {}
    uint8_t* data() { return bytes_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
    uint32_t Status() const { return Word(wire::kRspStatusOffset); }
    uint32_t PayloadLength() const { return Word(wire::kRspPayloadLengthOffset); }
    // Payload word i, 0 when it lies beyond the response.
    uint32_t PayloadWord(uint32_t i) const { return Word(wire::kHeaderSize + 4 * i); }
    const uint8_t* Payload() const { return bytes_.data() + wire::kHeaderSize; }
    // Hands out payload words 0..count-1 in host order into a record of `count` words.
    void CopyPayloadWords(void* record, uint32_t count) const {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t value = PayloadWord(i);
            std::memcpy(static_cast<uint8_t*>(record) + 4 * i, &value, 4);
        }
    }

private:
    uint32_t Word(uint32_t offset) const {
        return offset + 4 <= bytes_.size() ? wire::LoadBe32(&bytes_[offset]) : 0;
    }
    std::vector<uint8_t> bytes_;
};

// Sends `block` on the command pipes and judges the answer by `rule`. Returns ZEP3D_OK, a
// transfer failure, 0xE0000000 | status, or 0xE0000000 for a required payload that is empty.
// `emptyPayload` (if given) tells whether an accepted answer had no payload.
uint32_t Exchange(const CommandBlock& block, Response& response, ResponseRule rule,
                  bool* emptyPayload = nullptr);

// A command with no answer needed beyond status 1; the common case.
uint32_t SimpleCommand(uint32_t code, std::initializer_list<uint32_t> parameters = {});

bool HasDeviceRecord();

// The status query; `seen` (if given) receives the head of the answer read, whatever it was.
uint32_t QueryStatus(ZEP3D_STATUS* status, ProbeAnswer* seen);

}  // namespace zep3d::lib
