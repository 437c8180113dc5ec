// I2C access: bus start and stop, one-word transfers and block transfers.
#include <algorithm>
#include <cstring>

#include "api.h"
#include "command.h"

namespace zep3d::lib {
namespace {

constexpr uint32_t kMaxSlave = 127;

// Data bytes a block write may carry and a block read may ask for, from the command-out pipe's
// max packet size M.
uint32_t blockWriteLimit() {
    uint32_t m = process().commandPipes.outMaxPacket;
    return m > 78 ? m - 78 : 0;
}
uint32_t blockReadLimit() {
    uint32_t m = process().commandPipes.outMaxPacket;
    return m > 70 ? m - 70 : 0;
}

// The block read and its extended form: parameters, then an answer of a byte count and bytes.
uint32_t blockRead(uint32_t code, std::initializer_list<uint32_t> parameters, uint32_t length,
                   uint8_t* data) {
    CommandBlock block(code, static_cast<uint32_t>(4 * parameters.size()));
    uint32_t offset = 0;
    for (uint32_t word : parameters) {
        block.putWord(offset, word);
        offset += 4;
    }
    Response response(68 + wire::roundUp(length, 4));
    uint32_t result = exchange(block, response, ResponseRule::Plain);
    if (result != ZEP3D_OK) return result;
    uint32_t count = response.payloadWord(0);
    if (count == 0) return ZEP3D_ERR_DEVICE;
    // The board's count is outside input: never more than asked for, never past the answer.
    count = std::min({count, length, response.size() - 68});
    std::memcpy(data, response.data() + 68, count);
    return ZEP3D_OK;
}

}  // namespace

namespace api {

uint32_t i2cStart(uint32_t mode) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (mode > 2) return ZEP3D_ERR_PARAMETER;
    return simpleCommand(wire::kI2CStart, {mode});
}

uint32_t i2cStop() {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    return simpleCommand(wire::kI2CStop);
}

uint32_t i2cOneByteWrite(uint32_t word) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    return simpleCommand(wire::kI2COneByteWrite, {word});
}

uint32_t i2cOneByteRead(uint32_t word, uint32_t* value) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!value) return ZEP3D_ERR_PARAMETER;
    CommandBlock block(wire::kI2COneByteRead, 4);
    block.putWord(0, word);
    Response response(68);
    bool empty = false;
    uint32_t result = exchange(block, response, ResponseRule::OptionalPayload, &empty);
    if (result == ZEP3D_OK && !empty) *value = response.payloadWord(0);
    return result;
}

uint32_t i2cOneBlockWrite(uint32_t slave, uint32_t length, uint32_t options, const uint8_t* data) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!data || length > blockWriteLimit() || slave > kMaxSlave) return ZEP3D_ERR_PARAMETER;
    CommandBlock block(wire::kI2COneBlockWrite, 12 + wire::roundUp(length, 4));
    block.putWord(0, slave);
    block.putWord(4, length);
    block.putWord(8, options);
    block.putBytes(12, data, length);
    Response response(wire::kHeaderSize);
    return exchange(block, response, ResponseRule::Plain);
}

uint32_t i2cOneBlockRead(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!data || length > blockReadLimit() || slave > kMaxSlave) return ZEP3D_ERR_PARAMETER;
    return blockRead(wire::kI2COneBlockRead, {slave, length, options}, length, data);
}

uint32_t i2cOneBlockReadEx(uint32_t slave, uint32_t extra, uint32_t length, uint32_t options,
                           uint8_t* data) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!data || length > blockReadLimit() || slave > kMaxSlave) return ZEP3D_ERR_PARAMETER;
    return blockRead(wire::kI2COneBlockReadEx, {slave, extra, length, options}, length, data);
}

uint32_t i2cBufferWrite(uint32_t length, uint32_t options, const uint8_t* data) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!data) return ZEP3D_ERR_PARAMETER;
    if (length > UINT32_MAX - 128) return ZEP3D_ERR_PARAMETER;  // the block length must fit
    CommandBlock block(wire::kI2CBufferWrite, 8 + wire::roundUp(length, 4));
    block.putWord(0, length);
    block.putWord(4, options);
    block.putBytes(8, data, length);
    Response response(wire::kHeaderSize);
    return exchange(block, response, ResponseRule::Plain);
}

}  // namespace api
}  // namespace zep3d::lib
