// SPDX-License-Identifier: LGPL-2.1-or-later
// Command blocks, sequence numbers and response rules.
#include <cerrno>
#include <cstring>

#include "fixture.h"

namespace zep3d::lib::test {
namespace {

// Each test queues scripted answers on a fake bus, calls a library export and then checks both the
// result and the command bytes logged on the bus. The base SetUp must run first because it
// installs the bus that OpenBoard uses. OpenBoard then clears the log, so block 0 in a test is the
// first command that test sent. Answers have to be queued before the call that consumes them, and
// one left unused would stay queued for a later call.
class CommandTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        OpenBoard(3);
    }
    // Reads a big-endian word at a byte offset. The tests use offset 4 for the sequence number, 12
    // for the parameter byte count and 64 for the first parameter. The index is unchecked, so the
    // block must hold at least offset + 4 bytes.
    static uint32_t Word(const std::vector<uint8_t>& block, uint32_t offset) {
        return wire::LoadBe32(&block[offset]);
    }
};

TEST_F(CommandTest, StatusCommandIsOneBare64ByteBlockWithAFullHeader) {
    Answer(1, {9, 0x102, 0x110, 4, 3, 640, 480, 1, 2, 630, 470, 77}, 112);
    ZEP3D_STATUS status{};
    ASSERT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);
    EXPECT_EQ(bus->Lengths(wire::driver::kBulkWrite, kCommandOut), std::vector<uint32_t>{64});
    auto block = CommandsSent().at(0);
    EXPECT_EQ(Word(block, 0), wire::kGetStatus);
    EXPECT_EQ(Word(block, 8), 1u);
    EXPECT_EQ(Word(block, 12), 0u);
    EXPECT_EQ(status.StatusBA, 9u);
    EXPECT_EQ(status.HwVersion, 0x102u);
    EXPECT_EQ(status.BoardNo, 3u);
    EXPECT_EQ(status.CutSizeH, 470u);
    EXPECT_EQ(status.Reserved, 77u);
    // A 64-byte header plus twelve words is 112 bytes, and the read asks for the next multiple of
    // 64, which is 128.
    EXPECT_EQ(bus->Lengths(wire::driver::kBulkRead, kCommandIn), std::vector<uint32_t>{128});
}

TEST_F(CommandTest, SequenceNumbersAreConsecutiveEvenAcrossTransferFailures) {
    uint32_t state = 0;
    bus->failures.push_back({wire::driver::kBulkWrite, EIO});
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_ERR_DEVICE | EIO);
    Answer(1, {2}, 68);
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_OK);
    Answer(1, {2}, 68);
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_OK);
    auto blocks = CommandsSent();  // the failed write is logged too
    ASSERT_EQ(blocks.size(), 3u);
    // Neighbours are compared instead of absolute values, so numbers used up while opening the
    // board don't matter.
    EXPECT_EQ(Word(blocks[0], 4) + 1, Word(blocks[1], 4));
    EXPECT_EQ(Word(blocks[1], 4) + 1, Word(blocks[2], 4));
    // The shared counter holds the next number to hand out: if the first command carried n, the
    // third carried n + 2 and the counter stands at n + 3.
    EXPECT_EQ(GetSharedTable().sequence[3], Word(blocks[2], 4) + 1);
    EXPECT_EQ(state, 2u);
}

TEST_F(CommandTest, StatusWord0x13IsAcceptedOnlyByTheStatusQueries) {
    uint32_t state = 0;
    ZEP3D_STATUS status{};
    ZEP3D_FRAME_HEADER header{};
    Answer(0x13, {5}, 68);
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_OK);
    EXPECT_EQ(state, 5u);
    Answer(0x13, {0, 0, 0, 0, 3}, 112);
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);
    // All ten words are supplied, so the error can come from the status word and not from missing
    // data.
    Answer(0x13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 576);
    EXPECT_EQ(ZEP3D1_MonGetHeader(&header), ZEP3D_ERR_DEVICE | 0x13);
    Answer(0x13);
    EXPECT_EQ(ZEP3D1_MonStop(), ZEP3D_ERR_DEVICE | 0x13);
}

TEST_F(CommandTest, EmptyPayloadFailsWhereDataIsRequired) {
    ZEP3D_STATUS status{};
    status.BoardNo = 42;
    Answer(1, {}, 112);
    // The status word 1 means success, so the error has no low bits set; 42 shows that the
    // caller's record is left untouched.
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_ERR_DEVICE);
    EXPECT_EQ(status.BoardNo, 42u);
    uint32_t state = 9;
    Answer(1, {}, 68);
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_ERR_DEVICE);
    EXPECT_EQ(state, 9u);
}

TEST_F(CommandTest, NoAnswerAtAllReadsAsStatusZero) {
    uint32_t state = 0;
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_ERR_DEVICE);  // 0xE0000000 | 0
    EXPECT_EQ(ZEP3D1_GetStatus2(nullptr), ZEP3D_ERR_PARAMETER);
}

struct ParamCase {
    const char* what;
    ZEP3D_PARAM param;
    uint32_t expected;
    // SetParam rewrites Value1 in the caller's record, even on some failures. A Value1 of 4 is
    // rejected before the rewrite and stays 4, while 3 with a bad Value4 has already become 1.
    uint32_t value1After;
};

TEST_F(CommandTest, SetParamChecksTheMaskAndValues) {
    const ParamCase cases[] = {
        {"bit 0x08 is not allowed", {0x08, 0, 0, 0, 0, 0}, ZEP3D_ERR_PARAMETER, 0},
        {"bit 0x80 is not allowed", {0x80, 0, 0, 0, 0, 0}, ZEP3D_ERR_PARAMETER, 0},
        {"Value2 above 1", {0x02, 0, 2, 0, 0, 0}, ZEP3D_ERR_PARAMETER, 0},
        {"Value3 above 2", {0x04, 0, 0, 3, 0, 0}, ZEP3D_ERR_PARAMETER, 0},
        {"Value1 above 3", {0x20, 4, 0, 0, 0, 0}, ZEP3D_ERR_PARAMETER, 4},
        {"Value4 above 1 keeps Value1 rewritten", {0x20, 3, 0, 0, 2, 0}, ZEP3D_ERR_PARAMETER, 1},
        {"Value1 3 becomes 1", {0x20, 3, 0, 0, 1, 0}, ZEP3D_OK, 1},
        {"Value1 2 becomes 0", {0x20, 2, 0, 0, 0, 0}, ZEP3D_OK, 0},
        {"0x41 sends anything", {0x41, 77, 9, 9, 0xFFFF, 6}, ZEP3D_OK, 77},
    };
    // Taken by value because SetParam writes into the record and the table is const.
    for (auto c : cases) {
        bus->log.clear();
        Answer(1);
        EXPECT_EQ(ZEP3D1_SetParam(&c.param), c.expected) << c.what;
        EXPECT_EQ(c.param.Value1, c.value1After) << c.what;
        auto blocks = CommandsSent();
        if (c.expected != ZEP3D_OK) {
            EXPECT_TRUE(blocks.empty()) << c.what;
            // A rejected call sends nothing and leaves its answer queued; dropping it keeps the
            // cases independent.
            bus->transfers.clear();
            continue;
        }
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_EQ(blocks[0].size(), 128u);  // 88 bytes filled up to 128
        EXPECT_EQ(Word(blocks[0], 12), 24u);
        uint32_t values[6];
        // Copied after the call, so the block is compared with the rewritten values: the case with
        // Value1 3 must send 1.
        std::memcpy(values, &c.param, sizeof values);
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(Word(blocks[0], 64 + 4 * i), values[i]) << c.what;
    }
    EXPECT_EQ(ZEP3D1_SetParam(nullptr), ZEP3D_ERR_PARAMETER);
}

TEST_F(CommandTest, BoardNumbersAboveSevenHaveNoCounter) {
    // The device opened as board 3 stays open, so the command still goes out, but board 9 has no
    // entry in the counter table and its sequence number is 0.
    ZEP3D1_DeviceSelect(9u << 16);
    uint32_t state = 0;
    Answer(1, {2}, 68);
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_OK);
    EXPECT_EQ(Word(CommandsSent().at(0), 4), 0u);
}

}  // namespace
}  // namespace zep3d::lib::test
