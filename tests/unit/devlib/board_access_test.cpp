// SPDX-License-Identifier: LGPL-2.1-or-later
// I2C access, image updates, GPIO and USB descriptors.
#include <cerrno>
#include <cstring>

#include "fixture.h"

namespace zep3d::lib::test {
namespace {

// Calls the board functions over a scripted fake bus and checks the bytes and transfer lengths
// they put on it. The fixture opens a board before each test; the test then queues the board's
// answer, makes the call and reads the transfers back from the log. An answer must be queued
// before the call that consumes it, and the log grows over several calls until a test clears it.
// Calls with bad arguments get no answer queued, since they are refused without a command being
// sent.
class BoardAccessTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        OpenBoard(1);
    }
    std::vector<uint32_t> Writes(uint32_t pipe) {
        return bus->Lengths(wire::driver::kBulkWrite, pipe);
    }
};

TEST_F(BoardAccessTest, BlockWriteLimitsFollowTheMaxPacketSize) {
    std::vector<uint8_t> data(600, 0x5A);
    Answer(1);
    // A 64-byte header and three words precede the data: 76 + 434 = 510, sent as 512. With 435
    // bytes the block would still round to 512, yet it is refused, so 434 is a limit of its own.
    EXPECT_EQ(ZEP3D1_I2COneBlockWrite(0x3C, 434, 0, data.data()), ZEP3D_OK);
    EXPECT_EQ(Writes(kCommandOut), std::vector<uint32_t>{512});
    EXPECT_EQ(ZEP3D1_I2COneBlockWrite(0x3C, 435, 0, data.data()), ZEP3D_ERR_PARAMETER);
    // Slave addresses have seven bits, so 127 is the highest and 128 is refused.
    EXPECT_EQ(ZEP3D1_I2COneBlockWrite(128, 1, 0, data.data()), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_I2COneBlockWrite(8, 1, 0, nullptr), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(Writes(kCommandOut).size(), 1u);

    bus->log.clear();
    Answer(1);
    EXPECT_EQ(ZEP3D1_I2COneBlockWrite(8, 0, 0, data.data()), ZEP3D_OK);  // 76 bytes, sent as 128
    EXPECT_EQ(Writes(kCommandOut), std::vector<uint32_t>{128});
    auto block = CommandsSent().at(0);
    // The word at offset 12 counts what follows the 64-byte header; without data that is the three
    // words for slave, length and options.
    EXPECT_EQ(wire::LoadBe32(&block[12]), 12u);
}

TEST_F(BoardAccessTest, BlockWriteCarriesSlaveLengthOptionsAndData) {
    const uint8_t data[] = {0x20, 0x01, 0x02};
    Answer(1);
    EXPECT_EQ(ZEP3D1_I2COneBlockWrite(8, 3, 0x80000000, data), ZEP3D_OK);
    auto block = CommandsSent().at(0);
    // Words are big-endian: the command at 0, the payload size at 12, and the payload itself from
    // 64.
    EXPECT_EQ(wire::LoadBe32(&block[0]), wire::kI2COneBlockWrite);
    EXPECT_EQ(wire::LoadBe32(&block[12]), 16u);  // 12 + data rounded up to 4
    EXPECT_EQ(wire::LoadBe32(&block[64]), 8u);
    EXPECT_EQ(wire::LoadBe32(&block[68]), 3u);
    EXPECT_EQ(wire::LoadBe32(&block[72]), 0x80000000u);
    EXPECT_EQ(0, std::memcmp(&block[76], data, 3));
    Answer(0x11);  // a NACK on the bus
    // The board's status comes back in the low bits of the device error.
    EXPECT_EQ(ZEP3D1_I2COneBlockWrite(8, 3, 0, data), ZEP3D_ERR_DEVICE | 0x11);
}

TEST_F(BoardAccessTest, BlockReadCopiesNoMoreThanAskedAndNoMoreThanArrived) {
    // The 0xEE filling shows whether a read wrote past the bytes it was asked for.
    std::vector<uint8_t> data(600, 0xEE);
    EXPECT_EQ(ZEP3D1_I2COneBlockRead(8, 443, 0, data.data()), ZEP3D_ERR_PARAMETER);

    // The answer claims 300 bytes for a read of 4.
    auto rsp = fake::ResponseBlock(1, {300});
    // Eight bytes arrive for a claim of 300 and a request of 4, so the copy must stop after 0xA3.
    for (int i = 0; i < 8; ++i) rsp.push_back(uint8_t(0xA0 + i));
    bus->Queue(kCommandIn, rsp);
    EXPECT_EQ(ZEP3D1_I2COneBlockRead(8, 4, 0x80000000, data.data()), ZEP3D_OK);
    EXPECT_EQ(data[3], 0xA3);
    EXPECT_EQ(data[4], 0xEE);
    // Header, count word and 4 data bytes make 72, read as 128.
    EXPECT_EQ(bus->Lengths(wire::driver::kBulkRead, kCommandIn).at(0), 128u);

    Answer(1, {0}, 72);  // count 0: nothing read
    // A good status without data is still an error here, while the one-word read accepts an empty
    // payload.
    EXPECT_EQ(ZEP3D1_I2COneBlockRead(8, 4, 0, data.data()), ZEP3D_ERR_DEVICE);

    bus->log.clear();
    auto full = fake::ResponseBlock(1, {442});
    full.resize(512, 0x77);
    bus->Queue(kCommandIn, full);  // 512 bytes: one max packet, then the zero-length packet
    EXPECT_EQ(ZEP3D1_I2COneBlockRead(8, 442, 0, data.data()), ZEP3D_OK);
    EXPECT_EQ(data[441], 0x77);
    // 64 + 4 + 442 = 510, so the last two of the 512 bytes are padding and must not reach the
    // caller.
    EXPECT_EQ(data[442], 0xEE);
    EXPECT_EQ(bus->Lengths(wire::driver::kBulkRead, kCommandIn), (std::vector<uint32_t>{512, 512}));
}

TEST_F(BoardAccessTest, ExtendedReadPutsTheExtraWordBetweenSlaveAndLength) {
    auto rsp = fake::ResponseBlock(1, {2});
    rsp.push_back(0x12);
    rsp.push_back(0x34);
    bus->Queue(kCommandIn, rsp);
    uint8_t data[2] = {};
    EXPECT_EQ(ZEP3D1_I2COneBlockReadEx(0x3C, 0x3008, 2, 0x80000000, data), ZEP3D_OK);
    auto block = CommandsSent().at(0);
    EXPECT_EQ(block.size(), 128u);  // 80 bytes on the wire as 128
    EXPECT_EQ(wire::LoadBe32(&block[0]), wire::kI2COneBlockReadEx);
    EXPECT_EQ(wire::LoadBe32(&block[64]), 0x3Cu);
    EXPECT_EQ(wire::LoadBe32(&block[68]), 0x3008u);
    EXPECT_EQ(wire::LoadBe32(&block[72]), 2u);
    EXPECT_EQ(data[1], 0x34);
}

TEST_F(BoardAccessTest, OneWordCommandsAndBusStartStop) {
    uint32_t value = 0xDEAD;
    Answer(1, {}, 68);  // empty payload: success, value untouched
    EXPECT_EQ(ZEP3D1_I2COneByteRead(0x1234, &value), ZEP3D_OK);
    EXPECT_EQ(value, 0xDEADu);
    Answer(1, {0x5A}, 68);
    EXPECT_EQ(ZEP3D1_I2COneByteRead(0x1234, &value), ZEP3D_OK);
    EXPECT_EQ(value, 0x5Au);
    EXPECT_EQ(ZEP3D1_I2COneByteRead(0, nullptr), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_I2CStart(3), ZEP3D_ERR_PARAMETER);
    Answer(1);
    EXPECT_EQ(ZEP3D1_I2CStart(2), ZEP3D_OK);
    Answer(1);
    EXPECT_EQ(ZEP3D1_I2COneByteWrite(0xABCD), ZEP3D_OK);
    Answer(1);
    EXPECT_EQ(ZEP3D1_I2CStop(), ZEP3D_OK);
    auto blocks = CommandsSent();
    // Seven calls give five commands, as the null pointer and the start kind 3 are refused before
    // sending. The indexes below count sent commands, so the start is number 2.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(wire::LoadBe32(&blocks[2][64]), 2u);
    EXPECT_EQ(wire::LoadBe32(&blocks[3][64]), 0xABCDu);
    // The stop command has no payload, so it is the bare header.
    EXPECT_EQ(blocks[4].size(), 64u);
}

TEST_F(BoardAccessTest, BufferWriteOfSeveralKilobytesIsOneBlockSplitByTheWriteRules) {
    std::vector<uint8_t> data(5000, 1);
    Answer(1);
    EXPECT_EQ(ZEP3D1_I2CBufferWrite(5000, 7, data.data()), ZEP3D_OK);
    // A length of whole KiB has its last 64 bytes sent as a transfer of their own; the 4096-byte
    // image below is split the same way, while a 512-byte block goes out whole.
    EXPECT_EQ(Writes(kCommandOut), (std::vector<uint32_t>{5056, 64}));  // 5072 -> 5120 = 5 KiB
    auto block = CommandsSent().at(0);
    EXPECT_EQ(wire::LoadBe32(&block[12]), 8u + 5000u);
    EXPECT_EQ(wire::LoadBe32(&block[64]), 5000u);
    EXPECT_EQ(wire::LoadBe32(&block[68]), 7u);
    EXPECT_EQ(ZEP3D1_I2CBufferWrite(1, 0, nullptr), ZEP3D_ERR_PARAMETER);
}

TEST_F(BoardAccessTest, ImageUpdatesAnnounceTypeAndSizeThenStreamOnTheDataPipe) {
    struct Case {
        uint32_t (*update)(const uint8_t*, uint32_t);
        uint32_t size;
        uint32_t announce;
        std::vector<uint32_t> chunks;
    };
    // The announced word holds the type in its top two bits and the size in the lower 30: 100 is
    // 0x64, and type 1 makes it 0x40000064. The size is announced as given, although 100 bytes are
    // sent as 128.
    const Case cases[] = {
        {ZEP3D1_FirmwareUpdate, 100, 100, {128}},
        {ZEP3D1_Fx3FirmUpdate, 100, 0x40000064, {128}},
        {ZEP3D1_FpgaUpdate, 4096, 0x80001000, {4032, 64}},
        {ZEP3D1_PllUpdate, 64, 0xC0000040, {64}},
    };
    for (const auto& c : cases) {
        bus->log.clear();
        std::vector<uint8_t> image(c.size, 0x3C);
        Answer(1);
        EXPECT_EQ(c.update(image.data(), c.size), ZEP3D_OK);
        auto block = CommandsSent().at(0);
        EXPECT_EQ(wire::LoadBe32(&block[0]), wire::kImageAnnounce);
        EXPECT_EQ(wire::LoadBe32(&block[64]), c.announce);
        EXPECT_EQ(Writes(kDataOut), c.chunks);
        EXPECT_EQ(c.update(nullptr, 1), ZEP3D_ERR_PARAMETER);
        EXPECT_EQ(c.update(image.data(), 1u << 30), ZEP3D_ERR_PARAMETER);  // would change the type
    }
    bus->log.clear();
    Answer(0x40);
    uint8_t byte = 0;
    EXPECT_EQ(ZEP3D1_FpgaUpdate(&byte, 1), ZEP3D_ERR_DEVICE | 0x40);
    EXPECT_TRUE(Writes(kDataOut).empty());  // refused: no image byte sent
    EXPECT_EQ(ZEP3D1_ReconfFpgaupdate(&byte, 1), ZEP3D_ERR_PARAMETER);
}

TEST_F(BoardAccessTest, PllSetChecksTheSignatureAndSendsTheSettingsAsTheyAre) {
    ZEP3D_PLL_DATA pll{};
    // Differs from the valid signature in the third letter only, so a check of the first two would
    // let it pass.
    std::memcpy(pll.Signature, "PLM", 3);
    EXPECT_EQ(ZEP3D1_PllSet(&pll), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_PllSet(nullptr), ZEP3D_ERR_PARAMETER);
    EXPECT_TRUE(bus->log.empty());
    std::memcpy(pll.Signature, "PLL", 3);
    for (int i = 0; i < 24; ++i) pll.Settings[i] = uint8_t(i + 1);
    std::memcpy(pll.SettingsWord, "\x01\x02\x03\x04", 4);
    Answer(1);
    EXPECT_EQ(ZEP3D1_PllSet(&pll), ZEP3D_OK);
    auto block = CommandsSent().at(0);
    EXPECT_EQ(wire::LoadBe32(&block[12]), 40u);
    // The four bytes go out in memory order; swapping them as a host number would give 0x04030201
    // on a little-endian machine.
    EXPECT_EQ(wire::LoadBe32(&block[64]), 0x01020304u);
    EXPECT_EQ(wire::LoadBe32(&block[68]), 12u);
    EXPECT_EQ(0, std::memcmp(&block[72], pll.Settings, 24));
}

TEST_F(BoardAccessTest, GpioReadAndWrite) {
    uint32_t value = 0x77;
    EXPECT_EQ(ZEP3D1_GpioAcc(2, 0, &value), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_GpioAcc(0, 0, nullptr), ZEP3D_ERR_PARAMETER);
    EXPECT_TRUE(bus->log.empty());
    Answer(1);
    EXPECT_EQ(ZEP3D1_GpioAcc(1, 3, &value), ZEP3D_OK);
    // The value is the third word of the answer, at the same place as in the request.
    Answer(1, {0, 0, 0x99, 0}, 80);
    EXPECT_EQ(ZEP3D1_GpioAcc(0, 3, &value), ZEP3D_OK);
    EXPECT_EQ(value, 0x99u);
    Answer(1, {}, 80);
    EXPECT_EQ(ZEP3D1_GpioAcc(0, 3, &value), ZEP3D_OK);
    // An empty payload counts as success and leaves the value from the read before.
    EXPECT_EQ(value, 0x99u);
    auto blocks = CommandsSent();
    EXPECT_EQ(wire::LoadBe32(&blocks[0][64]), 1u);
    EXPECT_EQ(wire::LoadBe32(&blocks[0][68]), 3u);
    EXPECT_EQ(wire::LoadBe32(&blocks[0][72]), 0x77u);
    // The caller's variable still held 0x77 at this read, but a read sends 0 in the value word.
    EXPECT_EQ(wire::LoadBe32(&blocks[1][72]), 0u);
    EXPECT_EQ(bus->Lengths(wire::driver::kBulkRead, kCommandIn),
              (std::vector<uint32_t>{64, 128, 128}));  // 80-byte read answers, rounded
}

TEST_F(BoardAccessTest, UsbDescriptorKinds) {
    EXPECT_EQ(ZEP3D1_GetUSBDesc(4), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_GetUSBDesc(0), ZEP3D_OK);
    EXPECT_EQ(bus->log.back().code, wire::driver::kGetDeviceDescriptor);
    // 18 bytes is the full length of a standard USB device descriptor.
    EXPECT_EQ(bus->log.back().outputLength, 18u);
    bus->failures.push_back({wire::driver::kGetConfigDescriptor, EPIPE});
    EXPECT_EQ(ZEP3D1_GetUSBDesc(1), ZEP3D_ERR_DEVICE | EPIPE);
    bus->log.clear();
    EXPECT_EQ(ZEP3D1_GetUSBDesc(3), ZEP3D_OK);  // the fake answers 0 bytes: stops at index 0
    ASSERT_EQ(bus->log.size(), 1u);
    EXPECT_EQ(bus->log[0].input, (std::vector<uint8_t>{0, 0, 0, 0}));
    bus->failures.push_back({wire::driver::kGetStringDescriptor, EPIPE});
    EXPECT_EQ(ZEP3D1_GetUSBDesc(3), ZEP3D_ERR_DEVICE | EPIPE);
}

TEST_F(BoardAccessTest, StringDescriptorsAreReadIndexByIndexUntilAnEmptyOne) {
    // A standard string descriptor: its length of 4, the string type 3, then one UTF-16 letter.
    const std::vector<uint8_t> text = {4, 3, 'A', 0};
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> answers;  // index 0, 1, ...; then 0 bytes
        size_t requests;
    };
    // The request that finds the end counts too, so four strings take five requests. In the second
    // case the third answer is never fetched, and in the last the walk stops at 256 of 300 answers
    // because the index is one byte.
    const Case cases[] = {
        {"strings 0 to 3, index 4 empty", {text, text, text, text}, 5},
        {"a zero length byte ends the walk", {text, {0, 3, 'A', 0}, text}, 2},
        {"every index answers: 0 to 255", std::vector<std::vector<uint8_t>>(300, text), 256},
    };
    for (const auto& c : cases) {
        bus->log.clear();
        // Replaces the whole queue, so answers left unread by one case cannot leak into the next.
        bus->descriptors.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(ZEP3D1_GetUSBDesc(3), ZEP3D_OK) << c.what;
        ASSERT_EQ(bus->log.size(), c.requests) << c.what;
        for (size_t i = 0; i < c.requests; ++i) {
            EXPECT_EQ(bus->log[i].code, wire::driver::kGetStringDescriptor);
            EXPECT_EQ(bus->log[i].input, (std::vector<uint8_t>{uint8_t(i), 0, 0, 0})) << c.what;
        }
    }
}

}  // namespace
}  // namespace zep3d::lib::test
