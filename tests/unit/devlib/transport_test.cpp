// SPDX-License-Identifier: LGPL-2.1-or-later
// Chunking rules of bulk writes and reads, the drain, and the short-read rules.
#include "devlib/src/transport.h"

#include <cerrno>

#include "fixture.h"

namespace zep3d::lib::test {
namespace {

using wire::driver::kBulkRead;
using wire::driver::kBulkWrite;

// Checks how bulk transfers are cut into chunks, and which byte counts end a read, by running the
// library against a scripted bus. The fixture opens a board; a test then queues bytes, read counts
// or failures on `bus`, calls BulkWrite, ReadDirect or ReadResponse on a pipe pair, and compares
// the transfer lengths the bus logged for one pipe. The last tests turn to the bus reset and to
// the pipe lookup made at open. The log keeps growing across calls, so the looping tests clear it
// at the top of each round.
class TransportTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        OpenBoard();
    }
    // Returns a reference to the open board's own pipes, so a test that needs other limits copies
    // the PipePair and edits the copy.
    const PipePair& CommandPipes() { return Process().commandPipes; }
    const PipePair& DataPipes() { return Process().dataPipes; }
};

// The endpoint constants are compared with pipe indexes here, and the bus's Queue and Lengths take
// the same values.
TEST_F(TransportTest, OpenFindsTheFourPipesWithTheirSizes) {
    EXPECT_EQ(CommandPipes().outIndex, kCommandOut);
    EXPECT_EQ(CommandPipes().inIndex, kCommandIn);
    EXPECT_EQ(CommandPipes().outMaxPacket, 512u);
    EXPECT_EQ(CommandPipes().outMaxTransfer, 65536u);
    EXPECT_EQ(DataPipes().outIndex, kDataOut);
    EXPECT_EQ(DataPipes().inIndex, kDataIn);
    EXPECT_EQ(DataPipes().inMaxTransfer, 1u << 20);
}

struct WriteCase {
    uint32_t length;
    uint32_t maxTransfer;
    // Lengths after the fill-up, in order of sending, so they add up to the length rounded up to
    // 64: 1100 gives 512 + 512 + 128 = 1152.
    std::vector<uint32_t> chunks;
};

// The split for multiples of 1024 applies to what is left for the last chunk: 2048 bytes with a
// limit of 1024 go out as a full 1024, then the remaining 1024 as 960 + 64. A length of 0 sends
// nothing and still succeeds.
TEST_F(TransportTest, BulkWriteRoundsUpTo64AndSplitsByTheRules) {
    const WriteCase cases[] = {
        {64, 65536, {64}},  // a bare command is one transfer
        {1, 65536, {64}},   // filled up to 64
        {100, 65536, {128}},
        {1024, 65536, {960, 64}},  // an exact multiple of 1024 ends with 64
        {2048, 65536, {1984, 64}},
        {1100, 512, {512, 512, 128}},
        {2048, 1024, {1024, 960, 64}},
        {0, 65536, {}},
    };
    for (const auto& c : cases) {
        bus->log.clear();
        PipePair pipes = CommandPipes();
        pipes.outMaxTransfer = c.maxTransfer;
        // Holds exactly c.length bytes, so the 1-byte case has no source bytes for the other 63 of
        // its 64-byte transfer.
        std::vector<uint8_t> bytes(c.length, 0xAB);
        EXPECT_EQ(BulkWrite(pipes, bytes.data(), c.length), ZEP3D_OK);
        EXPECT_EQ(bus->Lengths(kBulkWrite, kCommandOut), c.chunks)
            << c.length << "/" << c.maxTransfer;
    }
}

TEST_F(TransportTest, ShortOrFailedWriteIsADeviceErrorWithTheSystemError) {
    std::vector<uint8_t> bytes(64);
    bus->writeLimit = 32;
    bus->failures.push_back(
        {wire::driver::kBulkRead, EIO});  // primes a last error for the short write
    uint32_t got = 0;
    uint8_t scratch[64];
    // This read takes the queued EIO and leaves it as the last system error. The short write that
    // follows has no error of its own, so its result carries this one.
    EXPECT_EQ(ReadDirect(CommandPipes(), scratch, 64, got), ZEP3D_ERR_DEVICE | EIO);
    EXPECT_EQ(BulkWrite(CommandPipes(), bytes.data(), 64), ZEP3D_ERR_DEVICE | EIO);
    // The limit is lifted so that the queued ENODEV, not a short count, decides the next result.
    bus->writeLimit = 0;
    bus->failures.push_back({kBulkWrite, ENODEV});
    EXPECT_EQ(BulkWrite(CommandPipes(), bytes.data(), 64), ZEP3D_ERR_DEVICE | ENODEV);
}

TEST_F(TransportTest, ResponseEndingOnOneMaxPacketIsDrainedUntilAShorterRead) {
    bus->Queue(kCommandIn, std::vector<uint8_t>(512, 1));  // followed by a zero-length packet
    std::vector<uint8_t> response(512);
    uint32_t got = 0;
    EXPECT_EQ(ReadResponse(CommandPipes(), response.data(), 512, got), ZEP3D_OK);
    EXPECT_EQ(got, 512u);
    // The second 512 is the drain read. It meets the zero-length packet, which is shorter than a
    // full packet and so ends the drain, and it adds nothing to `got`.
    EXPECT_EQ(bus->Lengths(kBulkRead, kCommandIn), (std::vector<uint32_t>{512, 512}));
    EXPECT_TRUE(bus->transfers[kCommandIn].empty());
}

TEST_F(TransportTest, DrainDiscardsFullPacketsAndStopsAtAFailure) {
    // With zero-length packets on, the first drain read would come back empty and the drain would
    // stop before the other queued packets.
    bus->zeroLengthPackets = false;
    for (int i = 0; i < 3; ++i) bus->Queue(kCommandIn, std::vector<uint8_t>(512, uint8_t(i)));
    bus->Queue(kCommandIn, std::vector<uint8_t>(10, 9));
    std::vector<uint8_t> response(512);
    uint32_t got = 0;
    // Full packets are drained until a shorter read ends the transfer.
    ASSERT_EQ(ReadResponse(CommandPipes(), response.data(), 512, got), ZEP3D_OK);
    EXPECT_EQ(response[0], 0);
    // One read for the response, two drain reads of full packets, and a last one that gets the 10
    // bytes.
    EXPECT_EQ(bus->Lengths(kBulkRead, kCommandIn), (std::vector<uint32_t>{512, 512, 512, 512}));

    // A drain read that fails ends the drain; the response it followed still counts.
    bus->log.clear();
    for (int i = 0; i < 3; ++i) bus->Queue(kCommandIn, std::vector<uint8_t>(512, uint8_t(i + 4)));
    bus->failures.push_back({kBulkRead, EIO});
    bus->passesBeforeFailure = 2;  // the response and the first drain read
    ASSERT_EQ(ReadResponse(CommandPipes(), response.data(), 512, got), ZEP3D_OK);
    EXPECT_EQ(response[0], 4);
    EXPECT_EQ(bus->Lengths(kBulkRead, kCommandIn), (std::vector<uint32_t>{512, 512, 512}));
    // An empty list shows that the third read really took the failure, so the drain did not just
    // stop early.
    EXPECT_TRUE(bus->failures.empty());

    // A board that never stops sending full packets ends the drain after 4096 of them.
    bus->log.clear();
    // 5000 packets are more than the 4097 reads expected, so the limit ends the drain and not a
    // lack of data.
    bus->Queue(kCommandIn, std::vector<uint8_t>(512 * 5000, 3));
    ASSERT_EQ(ReadResponse(CommandPipes(), response.data(), 512, got), ZEP3D_OK);
    EXPECT_EQ(bus->Lengths(kBulkRead, kCommandIn).size(), 1u + 4096u);
}

TEST_F(TransportTest, ShortResponseIsNoErrorAndMissingBytesReadAsZero) {
    bus->Queue(kCommandIn, std::vector<uint8_t>(70, 7));
    // The 0xEE filling makes the zeros checked below the work of ReadResponse: 70 bytes arrive,
    // and bytes 70 to 111 must be overwritten.
    std::vector<uint8_t> response(112, 0xEE);
    uint32_t got = 0;
    EXPECT_EQ(ReadResponse(CommandPipes(), response.data(), 112, got), ZEP3D_OK);
    EXPECT_EQ(bus->Lengths(kBulkRead, kCommandIn), (std::vector<uint32_t>{128}));  // rounded up
    EXPECT_EQ(response[69], 7);
    EXPECT_EQ(response[70], 0);
    EXPECT_EQ(response[111], 0);
}

TEST_F(TransportTest, DirectReadGoesStraightIntoTheBufferInMaxTransferChunks) {
    const uint32_t size = (3u << 20) + 100;
    std::vector<uint8_t> frame(size);
    // The values step by 7 modulo 256, so a chunk stored a few bytes off its place fails the
    // comparison.
    for (uint32_t i = 0; i < size; ++i) frame[i] = uint8_t(i * 7);
    bus->Queue(kDataIn, frame);
    std::vector<uint8_t> buffer(size);
    uint32_t got = 0;
    EXPECT_EQ(ReadDirect(DataPipes(), buffer.data(), size, got), ZEP3D_OK);
    EXPECT_EQ(got, size);
    EXPECT_EQ(buffer, frame);
    // The last chunk stays at 100: a direct read is not rounded up to 64 as a response read is,
    // since the bytes land in the caller's buffer, which has no room for more.
    EXPECT_EQ(bus->Lengths(kBulkRead, kDataIn),
              (std::vector<uint32_t>{1u << 20, 1u << 20, 1u << 20, 100}));
}

struct ReadCase {
    const char* what;
    bool recordMode;
    std::vector<uint32_t> counts;  // what each read returns
    uint32_t size;
    uint32_t expectedGot;
    // Equals the number of scripted counts in each case, so a read too many or too few shows up.
    size_t expectedReads;
};

// 0xFFE00 is 1 MiB less 512. On a full 1 MiB chunk that count lets the read go on, but when only
// 0xFFE00 + 100 bytes are wanted the chunk is smaller than 1 MiB and the same count ends the read.
// In record mode only a zero count or a full buffer ends it: 100 + 200 + 300, then 0, gives 600
// bytes in four reads.
TEST_F(TransportTest, ShortReadRules) {
    const uint32_t mib = 1u << 20;
    const ReadCase cases[] = {
        {"a short chunk ends the read", false, {mib, 1000}, 3 * mib, mib + 1000, 2},
        {"one MiB less 512 on a full chunk goes on",
         false,
         {0xFFE00, 1000},
         3 * mib,
         0xFFE00 + 1000,
         2},
        {"the same count on a smaller chunk ends", false, {0xFFE00}, 0xFFE00 + 100, 0xFFE00, 1},
        {"record mode: short chunks go on", true, {100, 200, 300, 0}, 10000, 600, 4},
        {"record mode: zero ends at once", true, {0}, 10000, 0, 1},
        {"record mode: reads until the size is reached", true, {4000, 6000}, 10000, 10000, 2},
        {"ending on one max packet drains to a shorter read", false, {512, 512, 0}, 512, 512, 3},
    };
    for (const auto& c : cases) {
        bus->log.clear();
        bus->readCounts[kDataIn].assign(c.counts.begin(), c.counts.end());
        // Set in each round because the device is shared, and a record-mode case would otherwise
        // change the rules for the next one.
        Process().device->recordMode = c.recordMode;
        std::vector<uint8_t> buffer(c.size);
        uint32_t got = 0;
        EXPECT_EQ(ReadDirect(DataPipes(), buffer.data(), c.size, got), ZEP3D_OK) << c.what;
        EXPECT_EQ(got, c.expectedGot) << c.what;
        EXPECT_EQ(bus->Lengths(kBulkRead, kDataIn).size(), c.expectedReads) << c.what;
    }
}

// The continuation count follows the pipe's limit: 1024 - 512 = 512 here. After 512 bytes 1536
// remain, so 1024 are asked for; then 512 remain, and the 100 bytes that come end the read.
TEST_F(TransportTest, ResponseChunkOfMaxTransferLess512GoesOn) {
    PipePair pipes = CommandPipes();
    pipes.inMaxTransfer = 1024;
    struct Case {
        std::vector<uint32_t> counts;  // what each read of a 2048-byte response returns
        std::vector<uint32_t> reads;
    };
    const Case cases[] = {
        {{512, 1024, 100}, {1024, 1024, 512}},  // 1024 - 512 on a full chunk: the read goes on
        {{511}, {1024}},                        // any other short count ends it
    };
    for (const auto& c : cases) {
        bus->log.clear();
        bus->readCounts[kCommandIn].assign(c.counts.begin(), c.counts.end());
        std::vector<uint8_t> response(2048);
        uint32_t got = 0;
        EXPECT_EQ(ReadResponse(pipes, response.data(), 2048, got), ZEP3D_OK);
        EXPECT_EQ(bus->Lengths(kBulkRead, kCommandIn), c.reads) << c.counts.size();
    }
}

// With a limit of 512 the continuation count is 512 - 512 = 0, which an empty read would match.
// Going on after it would bring the read no nearer to its end, so a zero count has to stop it
// after one transfer.
TEST_F(TransportTest, EmptyReadsNeverKeepAResponseReadGoing) {
    PipePair pipes = CommandPipes();
    pipes.inMaxTransfer = 512;  // its continuation count is 0
    std::vector<uint8_t> response(1024);
    uint32_t got = 0;
    EXPECT_EQ(ReadResponse(pipes, response.data(), 1024, got), ZEP3D_OK);  // nothing queued
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(bus->Lengths(kBulkRead, kCommandIn).size(), 1u);
}

TEST_F(TransportTest, FailedReadIsADeviceError) {
    bus->failures.push_back({kBulkRead, ENODEV});
    uint8_t buffer[64];
    uint32_t got = 99;
    EXPECT_EQ(ReadDirect(DataPipes(), buffer, 64, got), ZEP3D_ERR_DEVICE | ENODEV);
}

// A chunk length of 0 would never reduce the bytes left to move, so both directions must give up
// with EPROTO.
TEST_F(TransportTest, PipeWithZeroMaxTransferFailsInsteadOfSpinning) {
    PipePair pipes = DataPipes();
    pipes.inMaxTransfer = 0;
    pipes.outMaxTransfer = 0;
    uint8_t buffer[64] = {};
    uint32_t got = 0;
    EXPECT_EQ(ReadDirect(pipes, buffer, 64, got), ZEP3D_ERR_DEVICE | EPROTO);
    EXPECT_EQ(BulkWrite(pipes, buffer, 64), ZEP3D_ERR_DEVICE | EPROTO);
}

TEST_F(TransportTest, BusResetIsOneExchangeWithoutData) {
    EXPECT_EQ(ZEP3D1_BusReset(), ZEP3D_OK);
    EXPECT_EQ(bus->busResets, 1u);
    bus->failures.push_back({wire::driver::kBusReset, EPIPE});
    // A failed exchange adds its system error to the device error, while the call after ZEP3D1_End
    // gives the plain not-initialized code.
    EXPECT_EQ(ZEP3D1_BusReset(), ZEP3D_ERR_DEVICE | EPIPE);
    ZEP3D1_End();
    EXPECT_EQ(ZEP3D1_BusReset(), ZEP3D_ERR_NOT_INITIALIZED);
}

TEST_F(TransportTest, PipeQueryLastMatchWinsAndMissingPipeFailsTheOpen) {
    bus->pipes.push_back({0x82, 64, 4096});  // a second data-in entry
    // Pipes are looked up at open, so the changed list takes effect only after a close and a new
    // open.
    ZEP3D1_Close(1);
    OpenBoard();
    // The index is the entry's position in the list: the added entry is the fifth, so 4, and it
    // replaces the earlier match for 0x82.
    EXPECT_EQ(DataPipes().inIndex, 4u);
    EXPECT_EQ(DataPipes().inMaxTransfer, 4096u);

    ZEP3D1_Close(1);
    // Leaves out 0x82. Three of the four pipes are not enough, and the failed open must leave no
    // open mark behind.
    bus->pipes = {{0x01, 512, 65536}, {0x81, 512, 65536}, {0x02, 512, 1u << 20}};
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_ERR_NO_DEVICE);
    EXPECT_EQ(GetSharedTable().openMarksMode1[1], 0u);
}

TEST_F(TransportTest, PipeCountBeyondTheRecordIsBounded) {
    bus->pipes.assign(60, {0x05, 512, 512});  // claims more entries than 1024 bytes can hold
    ZEP3D1_Close(1);
    // None of the 60 entries is one of the wanted pipes, so a bounded search ends without a match.
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_ERR_NO_DEVICE);
}

}  // namespace
}  // namespace zep3d::lib::test
