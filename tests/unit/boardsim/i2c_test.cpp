// SPDX-License-Identifier: LGPL-2.1-or-later
// Board model: I2C devices through the block commands as the host sends them.
#include <gtest/gtest.h>

#include "model_harness.h"

namespace zep3d::boardsim::test {
namespace {

using namespace wire;

// A register read as the host performs it: a one-byte address write, then a block read.
std::vector<uint8_t> ReadRegisters(ModelHarness& h, uint8_t slave, std::vector<uint8_t> address,
                                   uint32_t count, Response* readResponse = nullptr) {
    EXPECT_EQ(h.Send(kI2COneBlockWrite, {slave, uint32_t(address.size()), kI2COptionsRead}, address)
                  .status,
              1u);
    Response r = h.Send(kI2COneBlockRead, {slave, count, kI2COptionsRead});
    if (readResponse) *readResponse = r;
    if (r.status != 1) return {};
    return std::vector<uint8_t>(r.bytes.begin() + 68, r.bytes.begin() + 68 + r.Word(0));
}

TEST(I2cDevices, BoardControllerStartsWithTheRegistersTheHostReads) {
    ModelHarness h;
    Response r;
    EXPECT_EQ(ReadRegisters(h, 0x08, {0x09}, 6, &r),
              std::vector<uint8_t>({3, 0x40, 0x42, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(r.bytes.size(), 68u + 8);  // 68 + length rounded up to 4
    EXPECT_EQ(r.payloadLength, 4u + 8);
    EXPECT_EQ(ReadRegisters(h, 0x08, {0x20}, 1), std::vector<uint8_t>({0x05}));
    EXPECT_EQ(ReadRegisters(h, 0x08, {0x00}, 1), std::vector<uint8_t>({0x05}));
    // The options word of each transfer is kept as the board saw it.
    const I2cTransaction& last = h.model->I2c().Log().back();
    EXPECT_TRUE(last.read);
    EXPECT_EQ(last.options, kI2COptionsRead);
}

TEST(I2cDevices, WritesSetThePointerAndAutoIncrement) {
    ModelHarness h;
    EXPECT_EQ(h.Send(kI2COneBlockWrite, {0x08, 4, 0}, {0x36, 0xA1, 0xA2, 0xA3}).status, 1u);
    EXPECT_EQ(ReadRegisters(h, 0x08, {0x36}, 4), std::vector<uint8_t>({0xA1, 0xA2, 0xA3, 0x00}));
    EXPECT_EQ(h.model->I2c().Controller().At(0x38), 0xA3);
    // The sensor has 16-bit register addresses, as a setting file line 3c,3008,82 writes them.
    EXPECT_EQ(h.Send(kI2COneBlockWrite, {0x3C, 3, 0}, {0x30, 0x08, 0x82}).status, 1u);
    EXPECT_EQ(h.model->I2c().Sensor().At(0x3008), 0x82);
    EXPECT_EQ(ReadRegisters(h, 0x3C, {0x30, 0x08}, 1), std::vector<uint8_t>({0x82}));
    // The 8-bit controller's pointer wraps at 256.
    h.Send(kI2COneBlockWrite, {0x08, 3, 0}, {0xFF, 0x11, 0x22});
    EXPECT_EQ(h.model->I2c().Controller().At(0x00), 0x22);
}

TEST(I2cDevices, UnknownSlaveAndBadParametersAreRefused) {
    ModelHarness h;
    EXPECT_EQ(h.Send(kI2COneBlockWrite, {0x50, 1, 0}, {0}).status, 0x11u);
    Response r = h.Send(kI2COneBlockRead, {0x50, 2, 0});
    EXPECT_EQ(r.status, 0x11u);
    EXPECT_EQ(r.bytes.size(), 72u);  // the usual length even when refused
    EXPECT_EQ(h.Send(kI2COneBlockWrite, {0x08, 100, 0}, {1, 2}).status, 0x14u);  // short data
    EXPECT_EQ(h.Send(kI2COneBlockRead, {0x08, 100000, 0}).status, 0x14u);
    EXPECT_EQ(h.Send(kI2COneBlockWrite, {200, 0, 0}).status, 0x14u);
}

TEST(I2cDevices, ExtendedReadOneByteCommandsAndBufferWrite) {
    ModelHarness h;
    h.Send(kI2COneBlockWrite, {0x08, 1, 0}, {0x09});
    Response r = h.Send(kI2COneBlockReadEx, {0x08, 0x1234, 2, 0});
    EXPECT_EQ(r.Word(0), 2u);
    EXPECT_EQ(r.bytes[68], 3);
    EXPECT_EQ(h.Send(kI2COneByteWrite, {(0x08u << 16) | (0x40 << 8) | 0x99}).status, 1u);
    EXPECT_EQ(h.Send(kI2COneByteRead, {(0x08u << 16) | (0x40 << 8)}).Word(0), 0x99u);
    EXPECT_EQ(h.Send(kI2CBufferWrite, {4, 0}, {0x3C, 0x12, 0x34, 0x56}).status, 1u);
    EXPECT_EQ(h.model->I2c().Sensor().At(0x1234), 0x56);
    EXPECT_EQ(h.Send(kI2CStart, {2}).status, 1u);
    EXPECT_EQ(h.Send(kI2CStart, {3}).status, 0x14u);
    EXPECT_EQ(h.Send(kI2CStop).status, 1u);
}

}  // namespace
}  // namespace zep3d::boardsim::test
