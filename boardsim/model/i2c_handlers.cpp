// SPDX-License-Identifier: LGPL-2.1-or-later
// The board's answers to I2C commands. The one-byte commands pack their word as
// slave (bits 22..16), register (15..8) and value (7..0); the buffer write carries the slave
// address in its first data byte.
#include <algorithm>

#include "boardsim/model/board_model.h"
#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using namespace wire;

// Turns the I2C commands into transfers on the bus and their outcome into replies. Parameters are
// checked before the bus is touched, so a malformed command gets a bad-parameter status and leaves
// no trace in the log, while a slave that does not answer gives a NACK. A failed read keeps its
// payload at full size, filled with zeros.
BoardModel::Reply BoardModel::OnI2cStart(const Command& c) {
    if (!c.HasWords(1) || c.Word(0) > 2) return StatusOnly(board_status::kBadParameter);
    i2cMode_ = c.Word(0);
    return Reply{};
}

BoardModel::Reply BoardModel::OnI2cOneByteWrite(const Command& c) {
    if (!c.HasWords(1)) return StatusOnly(board_status::kBadParameter);
    uint32_t w = c.Word(0);
    uint8_t bytes[2] = {uint8_t(w >> 8), uint8_t(w)};
    // The word 0x00083805 writes value 0x05 to register 0x38 of slave 0x08.
    if (!i2c_.Write(uint8_t((w >> 16) & 0x7F), 0, bytes)) return StatusOnly(board_status::kNack);
    return Reply{};
}

BoardModel::Reply BoardModel::OnI2cOneByteRead(const Command& c) {
    Reply r;
    r.payload.assign(4, 0);
    if (!c.HasWords(1)) return r.status = board_status::kBadParameter, r;
    uint32_t w = c.Word(0);
    uint8_t slave = uint8_t((w >> 16) & 0x7F), address = uint8_t(w >> 8), value = 0;
    // The one-byte write only sets the register pointer, which the read then starts from. If the
    // write gets a NACK, the read is not tried.
    if (!i2c_.Write(slave, 0, std::span(&address, 1)) || !i2c_.Read(slave, 0, std::span(&value, 1)))
        return r.status = board_status::kNack, r;
    StoreBe32(r.payload.data(), value);
    return r;
}

BoardModel::Reply BoardModel::OnI2cBlockWrite(const Command& c) {
    uint32_t slave = c.Word(0), length = c.Word(1), options = c.Word(2);
    // The word check has to come first: with fewer than 12 parameter bytes the unsigned
    // subtraction would wrap and let any length through.
    if (!c.HasWords(3) || slave > 127 || length > c.params.size() - 12) {
        return StatusOnly(board_status::kBadParameter);
    }
    if (!i2c_.Write(uint8_t(slave), options, c.params.subspan(12, length))) {
        return StatusOnly(board_status::kNack);
    }
    return Reply{};
}

BoardModel::Reply BoardModel::OnI2cBlockRead(const Command& c, bool extended) {
    size_t base = extended ? 1 : 0;  // the extended read has one more word after the slave
    // The plain read takes length and options from words 1 and 2, the extended one from words 2
    // and 3.
    uint32_t slave = c.Word(0), length = c.Word(base + 1), options = c.Word(base + 2);
    Reply r;
    r.payload.assign(UsualPayloadSize(c), 0);
    if (!c.HasWords(base + 3) || slave > 127 || length > kMaxI2cRead) {
        r.status = board_status::kBadParameter;
        return r;
    }
    // The data follows the length word, so the payload must hold at least 4 + `length` bytes.
    std::span<uint8_t> data(r.payload.data() + 4, length);
    if (!i2c_.Read(uint8_t(slave), options, data)) {
        r.status = board_status::kNack;
        return r;
    }
    // Written only on success; after a failure the length word stays 0.
    StoreBe32(r.payload.data(), length);
    return r;
}

BoardModel::Reply BoardModel::OnI2cBufferWrite(const Command& c) {
    uint32_t length = c.Word(0), options = c.Word(1);
    // The length includes the slave byte, so 0 would leave no address to read below. A length of 3
    // is the slave and two bytes for it.
    if (!c.HasWords(2) || length == 0 || length > c.params.size() - 8) {
        return StatusOnly(board_status::kBadParameter);
    }
    std::span<const uint8_t> data = c.params.subspan(8, length);
    if (!i2c_.Write(data[0] & 0x7F, options, data.subspan(1)))
        return StatusOnly(board_status::kNack);
    return Reply{};
}

}  // namespace zep3d::boardsim
