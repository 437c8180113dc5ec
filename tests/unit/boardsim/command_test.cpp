// SPDX-License-Identifier: LGPL-2.1-or-later
// Board model: board descriptions, command framing, status record, faults, descriptors.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "boardsim/device/usb_descriptors.h"
#include "model_harness.h"

namespace zep3d::boardsim::test {
namespace {

using namespace wire;

// Checks the board model from the outside: text descriptions become a config, command blocks go
// into an out-pipe, and the answers read back are compared byte for byte. A ModelHarness owns the
// model and frames each block, while faults, stalls and resets are set on the model directly
// before the next command. An answer is a 64-byte header, with status at byte 8 and payload length
// at byte 12, then big-endian words that Word(i) reads from byte 64 + 4 * i. Answers wait in the
// pipe as separate transfers, so tests read them in the order the commands were sent.
TEST(BoardSpec, AcceptsEveryKeyAndRejectsBadInput) {
    SpecResult r = ParseBoardSpec(
        "number=9,class=single-pair,size=2048x1536,fps=29.97,layout=yuy2,maxpacket=64,"
        "maxtransfer=4096,cmdtransfer=1024,resetdelay=5,zlp=none,recsize=64x48",
        2);
    ASSERT_TRUE(r.config) << r.error;
    EXPECT_EQ(r.config->number, 9u);
    EXPECT_EQ(r.config->interfaceClass, wire::driver::InterfaceClass::kSinglePair);
    EXPECT_EQ(r.config->width, 2048u);
    EXPECT_EQ(r.config->fpsCentis, 2997u);
    EXPECT_EQ(r.config->layout, PixelLayout::kYuy2);
    EXPECT_EQ(r.config->maxPacket, 64);
    EXPECT_EQ(r.config->maxTransfer, 4096u);
    EXPECT_EQ(r.config->commandTransfer, 1024u);
    EXPECT_EQ(ParseBoardSpec("", 2).config->number, 3u);  // default: position + 1
    // Each string breaks one rule: an unknown key, a missing or extra dimension, a hexadecimal
    // number, a value out of range, a key without a value. The rate is kept in hundredths, so
    // 29.97 becomes 2997 and 1.234 has no exact form.
    for (const char* bad : {"colour=red", "size=640", "size=0x480", "size=640x480x2", "fps=0",
                            "fps=1.234", "fps=abc", "class=other", "maxpacket=100",
                            "maxtransfer=100", "number=-1", "number=70000", "size", "fps=30."}) {
        SpecResult b = ParseBoardSpec(bad, 0);
        EXPECT_FALSE(b.config) << bad;
        EXPECT_FALSE(b.error.empty()) << bad;
    }
}

TEST(BoardCommands, StatusRecordReportsBoardPictureAndVersions) {
    BoardConfig c;
    c.number = 6;
    ModelHarness h(c);
    // 112 bytes are the 64-byte header plus the 48-byte status payload.
    Response r = h.Send(kGetStatus, {}, {}, 112);
    ASSERT_EQ(r.bytes.size(), 112u);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.payloadLength, 48u);
    EXPECT_EQ(r.Word(1), 0x0102u);
    EXPECT_EQ(r.Word(4), 6u);
    EXPECT_EQ(r.Word(5), 640u);
    EXPECT_EQ(r.Word(6), 480u);
    EXPECT_EQ(r.Word(9), 640u);  // no stream yet: the whole picture
    h.Send(kMonStart, {100, 50, 2048, 1536});
    r = h.Send(kGetStatus, {}, {}, 112);
    // Words 7 to 10 are the stream's left, top, width and height. The request reaches past the
    // 640x480 picture, so 640 - 100 leaves 540 and 480 - 50 leaves 430.
    EXPECT_EQ(std::vector<uint32_t>({r.Word(7), r.Word(8), r.Word(9), r.Word(10)}),
              std::vector<uint32_t>({100, 50, 540, 430}));  // clipped to the picture
    EXPECT_EQ(h.Send(kGetStatus2, {}, {}, 68).bytes.size(), 68u);
    EXPECT_EQ(h.Send(kSetParam, {0x41, 0, 0, 0, 1, 6}).status, 1u);
    EXPECT_EQ(h.model->LastParam(), std::vector<uint32_t>({0x41, 0, 0, 0, 1, 6}));
}

TEST(BoardCommands, BlocksArriveInAnyChunksAndSequencesAreRecorded) {
    ModelHarness h;
    // With two parameter words and 3000 bytes the block is 64 + 8 + 3000 = 3072 bytes, already a
    // multiple of 64, so no fill separates it from the next one.
    std::vector<uint8_t> data(3000, 0x5A);
    data[0] = 0x3C;  // buffer write: slave first
    std::vector<uint8_t> block = CommandBlock(kI2CBufferWrite, {3000, 0}, data, 7);
    block.resize(block.size() + 64);  // and the start of the next block
    std::vector<uint8_t> next = CommandBlock(kGetStatus2, {}, {}, 8);
    std::copy(next.begin(), next.end(), block.end() - 64);
    for (size_t at = 0; at < block.size();) {
        // The 3136 bytes go out as 960, 960, 960 and 256. The last chunk carries 192 bytes of the
        // first command and all 64 of the second, so the model must both join and split what it
        // receives.
        size_t n = std::min<size_t>(block.size() - at, 960);
        h.Write(std::vector<uint8_t>(block.begin() + at, block.begin() + at + n));
        at += n;
    }
    EXPECT_EQ(h.Read(64).size(), 64u);
    EXPECT_EQ(h.Read(68).size(), 68u);
    EXPECT_EQ(h.model->Sequences(), std::deque<uint32_t>({7, 8}));
}

TEST(BoardCommands, MalformedBlocksGetAnErrorStatusAndGarbageNeverCrashes) {
    ModelHarness h;
    EXPECT_EQ(h.Send(0x10000000).status, 0x10u);  // unknown code
    std::vector<uint8_t> block = CommandBlock(kGetStatus, {});
    StoreBe32(block.data() + 8, 2);  // kind other than 1
    h.Write(block);
    EXPECT_EQ(LoadBe32(h.Read(4096).data() + 8), 0x10u);
    StoreBe32(block.data() + 8, 1);
    // Added to the 64-byte header in 32 bits, this length wraps round to 0x30, so a careless sum
    // would look like a short block.
    StoreBe32(block.data() + 12, 0xFFFFFFF0);  // absurd parameter length
    h.Write(block);
    EXPECT_EQ(LoadBe32(h.Read(4096).data() + 8), 0x10u);
    EXPECT_EQ(h.Send(kGetStatus, {}, {}, 112).status, 1u);  // the stream recovers
    EXPECT_EQ(h.Send(kMonStart, {1}).status, 0x14u);        // parameters missing
    // The fixed seed gives the same junk on each run. The loop has no expectations; it passes by
    // finishing.
    std::mt19937 random(1);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> junk(random() % 300);
        for (auto& b : junk) b = uint8_t(random());
        // Half of the long enough blocks get a parameter length below 256 at byte 12, since a
        // purely random length is nearly always huge.
        if (junk.size() >= 16 && (random() & 1)) StoreBe32(junk.data() + 12, random() % 256);
        h.Write(junk, (random() & 1) ? wire::driver::kCommandOut : wire::driver::kDataOut);
        h.Read(random() % 1000);
    }
}

TEST(BoardCommands, RefusedAndEmptyAnswersKeepTheirLengthAndApplyOnce) {
    ModelHarness h;
    // A fault names the command code it waits for, so the queue order need not match the order of
    // sending. The last field is the status to answer with.
    h.model->Faults().commands.push_back({CommandFault::Kind::kRefuse, kGetStatus, 0x13});
    h.model->Faults().commands.push_back({CommandFault::Kind::kEmptyPayload, kGetStatus2, 0});
    h.model->Faults().commands.push_back({CommandFault::Kind::kRefuse, kMonStart, 0x22});
    Response r = h.Send(kGetStatus, {}, {}, 112);
    EXPECT_EQ(r.status, 0x13u);
    EXPECT_EQ(r.bytes.size(), 112u);
    r = h.Send(kGetStatus2, {}, {}, 68);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.payloadLength, 0u);
    EXPECT_EQ(r.bytes.size(), 68u);
    EXPECT_EQ(h.Send(kMonStart, {0, 0, 64, 64}).status, 0x22u);
    EXPECT_FALSE(h.model->Stream().Running());  // a refused command is not carried out
    // The same two commands now succeed, which shows that each fault was used up by its first
    // match.
    EXPECT_EQ(h.Send(kGetStatus, {}, {}, 112).status, 1u);
    EXPECT_EQ(h.Send(kGetStatus2, {}, {}, 68).payloadLength, 4u);
}

TEST(BoardCommands, StalledBoardHoldsCommandsUntilRelease) {
    ModelHarness h;
    h.model->Stall();
    h.Write(CommandBlock(kGetStatus2, {}));
    h.Write(CommandBlock(kGetStatus, {}));
    EXPECT_TRUE(h.model->InPipe(wire::driver::kCommandIn)->empty());
    h.model->Release();
    // A read ends at the end of a transfer, so 4096 bytes of room still yield one answer at a
    // time, oldest first.
    EXPECT_EQ(h.Read(4096).size(), 68u);
    EXPECT_EQ(h.Read(4096).size(), 112u);
}

// What a failure report shows of a board: what it holds now and, in order, what happened.
TEST(BoardCommands, DescriptionTellsHeldAndQueuedAnswersAndWhatAResetDropped) {
    ModelHarness h;
    h.Write(CommandBlock(kGetStatus, {}, {}, 7));
    // Stalling between the two writes leaves the first answer queued and unread and the second
    // command held, so the reset has one of each to drop.
    h.model->Stall();
    h.Write(CommandBlock(kGetStatus2, {}, {}, 8));
    const std::string before = h.model->DescribeState();
    EXPECT_NE(before.find("stalled 1 (frame 0), held 1, partial 0 bytes, command-in 1 transfers: "
                          "112 (0 read)"),
              std::string::npos)
        << before;
    h.model->BusReset();
    const std::string after = h.model->DescribeState();
    EXPECT_NE(after.find("command-in 0 transfers"), std::string::npos) << after;
    const size_t executed = after.find("command 0x40000 seq 7: status 0x1, 112 bytes queued");
    const size_t held = after.find("command 0x80000 seq 8 held (stalled)");
    const size_t reset =
        after.find("bus reset: dropped 1 command-in and 0 data-in transfers, 1 held");
    // A missing text gives npos, the largest value, which would satisfy held < reset. The other
    // two need no such check, because npos there makes a comparison below fail.
    ASSERT_NE(reset, std::string::npos) << after;
    EXPECT_LT(executed, held);
    EXPECT_LT(held, reset);
}

TEST(BoardCommands, DeviceResetIsAnsweredThenRequested) {
    ModelHarness h;
    EXPECT_EQ(h.Send(kDeviceReset).bytes.size(), 64u);
    EXPECT_TRUE(h.model->TakeResetRequest());
    // Taking the request clears it, so one command leads to one reset.
    EXPECT_FALSE(h.model->TakeResetRequest());
}

TEST(BoardPipes, ZeroLengthTransferFollowsWhatThePolicySays) {
    struct Case {
        ZeroLengthPolicy policy;
        uint32_t readLength;  // block read of this many bytes: response 68 + D
        bool zeroLength;
    };
    // The response is 64 + 4 + the length rounded up to 4: 442 becomes 444 and gives 512, and 956
    // gives 1024.
    for (Case c : {Case{ZeroLengthPolicy::kSinglePacket, 442, true},   // 512 bytes
                   Case{ZeroLengthPolicy::kSinglePacket, 956, false},  // 1024 bytes
                   Case{ZeroLengthPolicy::kAnyMultiple, 956, true},
                   Case{ZeroLengthPolicy::kNever, 442, false}}) {
        BoardConfig config;
        config.zeroLength = c.policy;
        ModelHarness h(config);
        Response r = h.Send(kI2COneBlockRead, {0x08, c.readLength, 0});
        EXPECT_EQ(r.bytes.size(), 68 + RoundUp(c.readLength, 4));
        // Send has already read the whole response, so a transfer still in the pipe is the
        // zero-length one.
        EXPECT_EQ(h.model->InPipe(wire::driver::kCommandIn)->TransferCount(),
                  c.zeroLength ? 1u : 0u);
    }
}

TEST(BoardDescriptors, InterfaceInformationListsThePipesOfTheClass) {
    BoardConfig c;
    c.maxPacket = 64;
    c.maxTransfer = 4096;
    std::vector<uint8_t> info = InterfaceInformation(c);
    ASSERT_EQ(LoadLe32(info.data() + 16), 4u);
    const uint8_t endpoints[] = {0x01, 0x81, 0x02, 0x82};
    for (size_t i = 0; i < 4; ++i) {
        // The pipe count is at byte 16 and 24-byte entries start at byte 24. Within an entry, the
        // packet size is at 0, the endpoint address at 2 and the transfer limit at 16.
        const uint8_t* e = info.data() + 24 + 24 * i;
        EXPECT_EQ(e[2], endpoints[i]);
        EXPECT_EQ(LoadLe16(e), 64);
        // maxTransfer limits the second pair of pipes; the first pair keeps its own limit of
        // 65536.
        EXPECT_EQ(LoadLe32(e + 16), i < 2 ? 65536u : 4096u);
    }
    c.interfaceClass = wire::driver::InterfaceClass::kSinglePair;
    EXPECT_EQ(LoadLe32(InterfaceInformation(c).data() + 16), 2u);
    EXPECT_EQ(DeviceDescriptor().size(), 18u);
    std::vector<uint8_t> config = ConfigurationDescriptor(c);
    EXPECT_EQ(LoadLe16(config.data() + 2), config.size());
    for (uint8_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> s = StringDescriptor(c, i);
        ASSERT_FALSE(s.empty());
        // A USB string descriptor starts with its own length and the type 3.
        EXPECT_EQ(s[0], s.size());
        EXPECT_EQ(s[1], 3);
    }
    EXPECT_TRUE(StringDescriptor(c, 4).empty());
}

}  // namespace
}  // namespace zep3d::boardsim::test
