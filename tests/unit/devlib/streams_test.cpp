// SPDX-License-Identifier: LGPL-2.1-or-later
// Monitor stream and recording retrieval.
#include <cerrno>
#include <cstring>

#include "fixture.h"

namespace zep3d::lib::test {
namespace {

class StreamTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        OpenBoard(1);
    }
};

TEST_F(StreamTest, MonStartSendsTheCutWindowBigEndian) {
    Answer(1);
    ZEP3D_MON_PARAM window{16, 8, 4000, 3000};  // larger than any picture: passed unchanged
    EXPECT_EQ(ZEP3D1_MonStart(&window), ZEP3D_OK);
    auto block = CommandsSent().at(0);
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(wire::LoadBe32(&block[0]), wire::kMonStart);
    EXPECT_EQ(wire::LoadBe32(&block[12]), 16u);  // four parameter words
    EXPECT_EQ(wire::LoadBe32(&block[64]), 16u);
    EXPECT_EQ(wire::LoadBe32(&block[68]), 8u);
    EXPECT_EQ(wire::LoadBe32(&block[72]), 4000u);
    EXPECT_EQ(wire::LoadBe32(&block[76]), 3000u);
    EXPECT_EQ(ZEP3D1_MonStart(nullptr), ZEP3D_ERR_PARAMETER);
    Answer(0x22);
    EXPECT_EQ(ZEP3D1_MonStop(), ZEP3D_ERR_DEVICE | 0x22);
}

TEST_F(StreamTest, MonGetHeaderHandsOutTenWordsAndNothingOnAnEmptyPayload) {
    uint32_t header[128];
    std::memset(header, 0xCC, sizeof header);
    Answer(1, {0, 1, 2, 3, 4, 5, 640, 480, 3000, 2}, 576);
    ASSERT_EQ(ZEP3D1_MonGetHeader(reinterpret_cast<ZEP3D_FRAME_HEADER*>(header)), ZEP3D_OK);
    EXPECT_EQ(header[6], 640u);
    EXPECT_EQ(header[7], 480u);
    EXPECT_EQ(header[8], 3000u);
    EXPECT_EQ(header[9], 2u);
    EXPECT_EQ(header[10], 0xCCCCCCCCu);  // only ten words are written
    EXPECT_EQ(bus->Lengths(wire::driver::kBulkRead, kCommandIn), std::vector<uint32_t>{576});

    Answer(1, {}, 576);
    std::memset(header, 0xCC, sizeof header);
    EXPECT_EQ(ZEP3D1_MonGetHeader(reinterpret_cast<ZEP3D_FRAME_HEADER*>(header)), ZEP3D_ERR_DEVICE);
    EXPECT_EQ(header[0], 0xCCCCCCCCu);
}

TEST_F(StreamTest, MonGetFrameReadsTheFrameAndReportsWhatArrived) {
    std::vector<uint8_t> frame(640 * 480 * 2);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i);
    Answer(1);
    bus->Queue(kDataIn, frame);
    std::vector<uint8_t> buffer(frame.size());
    uint32_t got = 7;
    EXPECT_EQ(ZEP3D1_MonGetFrame(buffer.data(), uint32_t(buffer.size()), &got), ZEP3D_OK);
    EXPECT_EQ(got, frame.size());
    EXPECT_EQ(buffer, frame);

    Answer(1);
    bus->Queue(kDataIn, std::vector<uint8_t>(1000, 1));  // stops early
    EXPECT_EQ(ZEP3D1_MonGetFrame(buffer.data(), uint32_t(buffer.size()), &got), ZEP3D_OK);
    EXPECT_EQ(got, 1000u);
}

TEST_F(StreamTest, MonGetFrameTestsArgumentsAndZeroesGotOnFailure) {
    uint8_t byte;
    uint32_t got = 5;
    bus->log.clear();
    EXPECT_EQ(ZEP3D1_MonGetFrame(&byte, 0, &got), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_MonGetFrame(nullptr, 1, &got), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_MonGetFrame(&byte, 1, nullptr), ZEP3D_ERR_PARAMETER);
    EXPECT_TRUE(bus->log.empty());
    Answer(0x31);
    EXPECT_EQ(ZEP3D1_MonGetFrame(&byte, 1, &got), ZEP3D_ERR_DEVICE | 0x31);
    EXPECT_EQ(got, 0u);
    // An accepted command whose data read fails: the failure, and nothing arrived.
    Answer(1);
    bus->Queue(kDataIn, std::vector<uint8_t>(64, 1));
    bus->failures.push_back({wire::driver::kBulkRead, EIO});
    bus->passesBeforeFailure = 1;  // the command's response
    got = 5;
    EXPECT_EQ(ZEP3D1_MonGetFrame(&byte, 1, &got), ZEP3D_ERR_DEVICE | EIO);
    EXPECT_EQ(got, 0u);
}

// Recording: an index entry (big-endian words) for a frame slot of data length a.
std::vector<uint8_t> Entry(uint32_t word0, uint32_t a, uint32_t b, uint32_t c) {
    std::vector<uint8_t> e(32);
    wire::StoreBe32(&e[0], word0);
    wire::StoreBe32(&e[4], 0x11111111);
    wire::StoreBe32(&e[8], 0x22222222);
    wire::StoreBe32(&e[12], a);
    wire::StoreBe32(&e[16], b);
    wire::StoreBe32(&e[20], c);
    return e;
}

class RecordTest : public StreamTest {
protected:
    // Scripts a header announcing `index` and the answers of RecGetFrames: the command, the
    // recorded memory and the index read over I2C in chunks of at most 440 bytes.
    // The header may announce more index than is scripted (`announced`).
    void Script(const std::vector<uint8_t>& index, std::vector<uint8_t> memory,
                uint32_t announced = 0) {
        if (announced == 0) announced = uint32_t(index.size());
        std::vector<uint32_t> headerPayload(6);
        headerPayload[5] = announced;
        Answer(1, headerPayload, 88);
        ZEP3D_REC_HEADER header{};
        ASSERT_EQ(ZEP3D1_RecGetHeader(&header), ZEP3D_OK);
        const uint32_t indexSize = header.IndexSize;
        ASSERT_EQ(indexSize, announced);
        Answer(1);
        bus->Queue(kDataIn, std::move(memory));
        for (size_t at = 0; at < index.size(); at += 440) {
            size_t n = std::min<size_t>(440, index.size() - at);
            Answer(1);  // the offset write
            std::vector<uint8_t> read = fake::ResponseBlock(1, {uint32_t(n)});
            read.insert(read.end(), index.begin() + at, index.begin() + at + n);
            bus->Queue(kCommandIn, read);
        }
    }
};

TEST_F(RecordTest, HeaderFieldsAreUnpackedAtTheirOffsetsAndARefusedHeaderClearsTheIndexSize) {
    std::vector<uint8_t> payload(24);
    for (int i = 0; i < 24; ++i) payload[i] = uint8_t(i + 1);
    std::vector<uint8_t> block = fake::ResponseBlock(1, {}, 88);
    wire::StoreBe32(&block[12], 24);
    std::memcpy(&block[64], payload.data(), 24);
    bus->Queue(kCommandIn, block);
    ZEP3D_REC_HEADER h{};
    ASSERT_EQ(ZEP3D1_RecGetHeader(&h), ZEP3D_OK);
    // Copies first: the record is packed, and some fields are unaligned.
    const uint32_t word0 = h.Word0, word13 = h.Word13, indexSize = h.IndexSize;
    const uint16_t half10 = h.Half10, half17 = h.Half17;
    const uint8_t byte8 = h.Byte8;
    EXPECT_EQ(word0, 0x01020304u);
    EXPECT_EQ(byte8, 9);
    EXPECT_EQ(half10, 0x0B0C);
    EXPECT_EQ(word13, 0x0E0F1011u);
    EXPECT_EQ(half17, 0x1213);
    EXPECT_EQ(indexSize, 0x15161718u);
    EXPECT_EQ(GetSharedTable().recordIndexSize, 0x15161718u);
    Answer(0x21);
    EXPECT_EQ(ZEP3D1_RecGetHeader(&h), ZEP3D_ERR_DEVICE | 0x21);
    EXPECT_EQ(GetSharedTable().recordIndexSize, 0u);  // no stale index for the next fetch
}

TEST_F(RecordTest, TwoFramesAreRebuiltInTheirBanksWithEndMarkers) {
    auto index = Entry(1, 100, 0xAB000000, 41);   // A/2 >= C, C odd: FF D9 at 80, 81
    auto second = Entry(1, 100, 0xAB000000, 63);  // C mod 4 = 3: AB FF D9 at 60..62
    index.insert(index.end(), second.begin(), second.end());
    const uint32_t size = wire::kRecordSecondBank + 256;
    Script(index, std::vector<uint8_t>(size, 0x55));
    std::vector<uint8_t> buffer(size);
    uint32_t got = 0;
    ASSERT_EQ(ZEP3D1_RecGetFrames(buffer.data(), size, &got), ZEP3D_OK);
    EXPECT_EQ(got, size);
    EXPECT_EQ(0, std::memcmp(buffer.data(), index.data(), 16));
    EXPECT_EQ(buffer[80], 0xFF);
    EXPECT_EQ(buffer[81], 0xD9);
    const uint8_t* slot2 = &buffer[wire::kRecordSecondBank];
    EXPECT_EQ(slot2[0], 0x00 | 0x80);  // the last slot placed is marked
    EXPECT_EQ(0, std::memcmp(slot2 + 1, &second[1], 15));
    EXPECT_EQ(slot2[60], 0xAB);
    EXPECT_EQ(slot2[61], 0xFF);
    EXPECT_EQ(slot2[62], 0xD9);
    EXPECT_EQ(GetSharedTable().recordIndexSize, 0u);
    // The index was read over I2C slave 12: offset write, then the read, options 0.
    auto blocks = CommandsSent();  // header, fetch, index offset write, index read
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(wire::LoadBe32(&blocks[2][0]), wire::kI2COneBlockWrite);
    EXPECT_EQ(wire::LoadBe32(&blocks[2][64]), 12u);
    EXPECT_EQ(wire::LoadBe32(&blocks[3][0]), wire::kI2COneBlockRead);
    EXPECT_EQ(wire::LoadBe32(&blocks[3][68]), 64u);
}

TEST_F(RecordTest, IndexLongerThanOneBlockReadIsReadInChunksOfMaxPacketLess72) {
    std::vector<uint8_t> index;
    for (uint32_t frame = 0; frame < 15; ++frame) {
        auto e = Entry(frame + 1, 0, 0, 0);  // 64-byte slots, no end marker
        index.insert(index.end(), e.begin(), e.end());
    }
    Script(index, std::vector<uint8_t>(4096, 0x55));
    std::vector<uint8_t> buffer(4096);
    uint32_t got = 0;
    ASSERT_EQ(ZEP3D1_RecGetFrames(buffer.data(), 4096, &got), ZEP3D_OK);
    auto blocks = CommandsSent();  // header, fetch, then an offset write and a read per chunk
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(wire::LoadBe32(&blocks[2][76]), 0u);
    EXPECT_EQ(wire::LoadBe32(&blocks[3][68]), 440u);
    EXPECT_EQ(wire::LoadBe32(&blocks[4][76]), 440u);
    EXPECT_EQ(wire::LoadBe32(&blocks[5][68]), 40u);
    // The 15th frame, the 8th of the first bank, comes from the second chunk and is marked last.
    EXPECT_EQ(wire::LoadBe32(&buffer[7 * 64]), 0x80000000u | 15);
    EXPECT_EQ(GetSharedTable().recordIndexSize, 0u);
}

TEST_F(RecordTest, EndMarkerCases) {
    struct Case {
        uint32_t a, c;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;  // slot offset, value
    };
    const Case cases[] = {
        {100, 40, {{78, 0x55}, {79, 0x55}, {80, 0x55}}},  // A/2 >= C, C even: nothing
        {100, 41, {{80, 0xFF}, {81, 0xD9}}},
        {100, 61, {{60, 0xD9}, {59, 0x55}}},
        {100, 62, {{60, 0xFF}, {61, 0xD9}}},
        {100, 64, {{61, 0x55}, {62, 0x55}, {63, 0x55}}},
    };
    for (const auto& c : cases) {
        bus->log.clear();
        auto index = Entry(1, c.a, 0x12000000, c.c);
        Script(index, std::vector<uint8_t>(4096, 0x55));
        std::vector<uint8_t> buffer(4096);
        uint32_t got = 0;
        ASSERT_EQ(ZEP3D1_RecGetFrames(buffer.data(), 4096, &got), ZEP3D_OK);
        for (auto [offset, value] : c.bytes)
            EXPECT_EQ(buffer[offset], value) << c.c << "@" << offset;
    }
}

TEST_F(RecordTest, EndEntryFirstWritesOneZeroWordAndMarksNothing) {
    auto index = Entry(0, 0, 0, 0);
    Script(index, std::vector<uint8_t>(256, 0x55));
    std::vector<uint8_t> buffer(256);
    uint32_t got = 0;
    ASSERT_EQ(ZEP3D1_RecGetFrames(buffer.data(), 256, &got), ZEP3D_OK);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[4], 0x55);
    EXPECT_EQ(GetSharedTable().recordIndexSize, 32u);  // the end entry is left in the table
}

TEST_F(RecordTest, IndexPointingPastTheBufferNeverWritesOutsideIt) {
    // The second frame's slot would lie at 64 MiB, far beyond a 4 KiB buffer; a huge A and C
    // aim the first frame's end marker past the end too.
    auto index = Entry(1, 0xFFFFFF00, 0xAB000000, 0xFFFFFFF3);
    auto second = Entry(1, 100, 0, 63);
    index.insert(index.end(), second.begin(), second.end());
    Script(index, std::vector<uint8_t>(4096, 0x55));
    auto buffer = std::make_unique<uint8_t[]>(4096);  // exact size: ASan sees any overrun
    uint32_t got = 0;
    ASSERT_EQ(ZEP3D1_RecGetFrames(buffer.get(), 4096, &got), ZEP3D_OK);
    EXPECT_EQ(got, 4096u);
    EXPECT_EQ(buffer[0], 0x00);  // the first slot's head was still placed
}

TEST_F(RecordTest, AnnouncedIndexIsReadOnlyAsFarAsTheCallersBufferCanUse) {
    // A header announcing 2.5 GiB of index once made the library allocate all of it before
    // reading it in millions of I2C round trips. The index is read only while an entry can still
    // land in the buffer, plus the one entry that tells whether the last slot placed is the last.
    constexpr uint32_t kAnnounced = 0xA0000000;
    struct Case {
        const char* name;
        uint32_t frames;      // frame entries scripted, 64-byte slots each
        bool endEntry;        // an end entry follows them
        uint32_t chunksRead;  // I2C chunks of 440 bytes the fetch may read
        uint32_t marked;      // bank-0 slot whose first byte carries the last-frame bit, or none
    };
    constexpr uint32_t kNone = ~0u;
    // 4 KiB hold 64 first-bank slots; the second bank lies beyond the buffer, so the 129th entry
    // (the 65th of the first bank, count 128) is the first that can change nothing.
    const Case cases[] = {
        {"frames beyond the buffer", 200, false, 10, kNone},  // 129 entries: 4128 bytes
        {"end entry early", 3, true, 1, 1},  // the 3rd frame is the 2nd slot of the first bank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus->log.clear();
        std::vector<uint8_t> index;
        for (uint32_t frame = 0; frame < c.frames; ++frame) {
            auto e = Entry(frame + 1, 0, 0, 0);
            index.insert(index.end(), e.begin(), e.end());
        }
        if (c.endEntry) {
            auto e = Entry(0, 0, 0, 0);
            index.insert(index.end(), e.begin(), e.end());
        }
        index.resize(std::min<size_t>(index.size(), c.chunksRead * 440));  // no answers beyond
        Script(index, std::vector<uint8_t>(4096, 0x55), kAnnounced);
        auto buffer = std::make_unique<uint8_t[]>(4096);
        uint32_t got = 0;
        ASSERT_EQ(ZEP3D1_RecGetFrames(buffer.get(), 4096, &got), ZEP3D_OK);
        EXPECT_EQ(CommandsSent().size(), 2 + 2 * c.chunksRead);  // header, fetch, chunks
        const uint32_t firstBank = std::min(c.frames / 2 + c.frames % 2, 64u);
        for (uint32_t slot = 0; slot < firstBank; ++slot) {
            const uint32_t mark = slot == c.marked ? 0x80000000u : 0;
            EXPECT_EQ(wire::LoadBe32(&buffer[slot * 64]), (mark | (2 * slot + 1))) << slot;
        }
        // The board stays usable: the next command is answered as usual.
        Answer(1);
        EXPECT_EQ(ZEP3D1_RecStop(), ZEP3D_OK);
    }
}

TEST_F(RecordTest, NoIndexMeansNothingRebuiltAndAFailedIndexReadIsReturned) {
    Script({}, std::vector<uint8_t>(128, 0x55));
    std::vector<uint8_t> buffer(128);
    uint32_t got = 0;
    ASSERT_EQ(ZEP3D1_RecGetFrames(buffer.data(), 128, &got), ZEP3D_OK);
    EXPECT_EQ(buffer[0], 0x55);
    EXPECT_EQ(CommandsSent().size(), 2u);  // header and fetch only

    GetSharedTable().recordIndexSize = 64;
    Answer(1);
    bus->Queue(kDataIn, std::vector<uint8_t>(128, 0x55));
    Answer(0x17);  // the offset write is refused
    EXPECT_EQ(ZEP3D1_RecGetFrames(buffer.data(), 128, &got), ZEP3D_ERR_DEVICE | 0x17);
    EXPECT_EQ(buffer[0], 0x55);
}

TEST_F(RecordTest, RecordedMemoryIsReadInRecordMode) {
    Answer(1);
    bus->readCounts[kDataIn] = {100, 200, 0};
    std::vector<uint8_t> buffer(1000);
    uint32_t got = 0;
    ASSERT_EQ(ZEP3D1_RecGetFrames(buffer.data(), 1000, &got), ZEP3D_OK);
    EXPECT_EQ(got, 300u);
    EXPECT_EQ(Process().device->recordMode, 0u);
}

}  // namespace
}  // namespace zep3d::lib::test
