// SPDX-License-Identifier: LGPL-2.1-or-later
// I2C access: bus start and stop, one-word transfers and block transfers.
#include <algorithm>
#include <cstring>

#include "api.h"
#include "command.h"

namespace zep3d::lib {
namespace {

// Carries I2C traffic as board commands. Each operation first requires a device record, then
// checks its arguments, and only then builds a block and exchanges it, so bad arguments cost no
// sequence number. Start, stop and the one-word write need just an accepted status; both block
// reads share one helper that also takes the data out of the answer. The limits for block lengths
// come from the command pipe, so they depend on the pipes of the open device.
constexpr uint32_t kMaxSlave = 127;

// Data bytes a block write may carry and a block read may ask for, from the command-out pipe's
// max packet size M.
uint32_t BlockWriteLimit() {
    uint32_t m = Process().commandPipes.outMaxPacket;
    // The comparison keeps the unsigned subtraction from wrapping. A packet size of 1024 allows
    // 946 bytes; 78 or less gives 0, and then only a length of 0 passes.
    return m > 78 ? m - 78 : 0;
}
uint32_t BlockReadLimit() {
    uint32_t m = Process().commandPipes.outMaxPacket;
    // Works the same way with a smaller deduction: 1024 allows 954 bytes.
    return m > 70 ? m - 70 : 0;
}

// The block read and its extended form: parameters, then an answer of a byte count and bytes.
uint32_t BlockRead(uint32_t code, std::initializer_list<uint32_t> parameters, uint32_t length,
                   uint8_t* data) {
    CommandBlock block(code, static_cast<uint32_t>(4 * parameters.size()));
    uint32_t offset = 0;
    for (uint32_t word : parameters) {
        block.PutWord(offset, word);
        offset += 4;
    }
    // The data starts at byte 68, behind the header and the count word. A length of 5 is rounded
    // up to 8, which makes a 76-byte answer.
    Response response(68 + wire::RoundUp(length, 4));
    uint32_t result = Exchange(block, response, ResponseRule::kPlain);
    if (result != ZEP3D_OK) return result;
    uint32_t count = response.PayloadWord(0);
    // The plain rule does not look at the payload, so an accepted answer without data is turned
    // into a failure here.
    if (count == 0) return ZEP3D_ERR_DEVICE;
    // The board's count is outside input: never more than asked for, never past the answer.
    count = std::min({count, length, response.size() - 68});
    // If the board reports 3 bytes for a request of 8, three are copied and the rest of `data`
    // stays as it was. The count itself is not handed out.
    std::memcpy(data, response.data() + 68, count);
    return ZEP3D_OK;
}

}  // namespace

namespace api {

uint32_t I2cStart(uint32_t mode) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (mode > 2) return ZEP3D_ERR_PARAMETER;
    return SimpleCommand(wire::kI2CStart, {mode});
}

uint32_t I2cStop() {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    return SimpleCommand(wire::kI2CStop);
}

uint32_t I2cOneByteWrite(uint32_t word) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    return SimpleCommand(wire::kI2COneByteWrite, {word});
}

uint32_t I2cOneByteRead(uint32_t word, uint32_t* value) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!value) return ZEP3D_ERR_PARAMETER;
    CommandBlock block(wire::kI2COneByteRead, 4);
    block.PutWord(0, word);
    Response response(68);
    bool empty = false;
    uint32_t result = Exchange(block, response, ResponseRule::kOptionalPayload, &empty);
    // An accepted answer without payload is still a success, but leaves `value` untouched.
    if (result == ZEP3D_OK && !empty) *value = response.PayloadWord(0);
    return result;
}

uint32_t I2cOneBlockWrite(uint32_t slave, uint32_t length, uint32_t options, const uint8_t* data) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!data || length > BlockWriteLimit() || slave > kMaxSlave) return ZEP3D_ERR_PARAMETER;
    // The data is padded to whole words: 5 bytes take 8, giving 20 parameter bytes. The padding is
    // zero from the block's construction, and the length word still says 5.
    CommandBlock block(wire::kI2COneBlockWrite, 12 + wire::RoundUp(length, 4));
    block.PutWord(0, slave);
    block.PutWord(4, length);
    block.PutWord(8, options);
    block.PutBytes(12, data, length);
    Response response(wire::kHeaderSize);
    return Exchange(block, response, ResponseRule::kPlain);
}

uint32_t I2cOneBlockRead(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!data || length > BlockReadLimit() || slave > kMaxSlave) return ZEP3D_ERR_PARAMETER;
    // `length` is passed twice, as a parameter for the board and as the bound for the answer and
    // the copy; both must be the same value.
    return BlockRead(wire::kI2COneBlockRead, {slave, length, options}, length, data);
}

uint32_t I2cOneBlockReadEx(uint32_t slave, uint32_t extra, uint32_t length, uint32_t options,
                           uint8_t* data) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!data || length > BlockReadLimit() || slave > kMaxSlave) return ZEP3D_ERR_PARAMETER;
    return BlockRead(wire::kI2COneBlockReadEx, {slave, extra, length, options}, length, data);
}

uint32_t I2cBufferWrite(uint32_t length, uint32_t options, const uint8_t* data) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!data) return ZEP3D_ERR_PARAMETER;
    if (length > UINT32_MAX - 128) return ZEP3D_ERR_PARAMETER;  // the block length must fit
    // There is no slave number here, and the length is not held to the packet-size limit of the
    // single-block write.
    CommandBlock block(wire::kI2CBufferWrite, 8 + wire::RoundUp(length, 4));
    block.PutWord(0, length);
    block.PutWord(4, options);
    block.PutBytes(8, data, length);
    Response response(wire::kHeaderSize);
    return Exchange(block, response, ResponseRule::kPlain);
}

}  // namespace api
}  // namespace zep3d::lib
