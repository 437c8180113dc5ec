// SPDX-License-Identifier: LGPL-2.1-or-later
// Command framing of the board: reassembly, faults, stalls and the response queues.
#include "boardsim/model/board_model.h"

#include <algorithm>
#include <utility>

#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using namespace wire;
using wire::driver::InterfaceClass;

namespace {
// Turns the bytes written to the out-pipes into command blocks, runs them and queues the answers
// for the in-pipes. Receive feeds either a pending download or TakeCommandBytes, which gathers a
// block in partial_ and hands it to ExecuteBlock; Run then applies an armed fault or calls
// Dispatch, and Respond queues the response and, for some commands, a data transfer behind it.
// While stalled_ is set, whole blocks wait in held_ until Release runs them in order of arrival.
// BusReset drops what is in transit; PowerOn also resets the stream, the recording and the faults.
constexpr size_t kSequenceLog = 4096;
// Blocks that arrive past this count during a stall are still logged and traced but not kept, so
// Release does not answer them.
constexpr size_t kMaxHeldBlocks = 64;
}  // namespace

// A word that is only partly there counts as missing: with 6 parameter bytes, Word(0) reads bytes
// 0 to 3 and Word(1) gives 0.
uint32_t BoardModel::Command::Word(size_t i) const {
    return params.size() >= (i + 1) * 4 ? LoadBe32(params.data() + i * 4) : 0;
}

// Members are initialised in the order of their declaration: config_ has to precede pattern_,
// stream_ and recording_, and pattern_ has to precede stream_, which is given *pattern_. The clock
// is held by reference and must outlive the board.
BoardModel::BoardModel(const BoardConfig& config, const Clock& clock,
                       std::unique_ptr<FramePattern> pattern)
    : config_(config),
      clock_(clock),
      pattern_(pattern ? std::move(pattern) : MakePattern(config_.picture)),
      stream_(clock, config_.fpsCentis, *pattern_),
      recording_(config_) {}

// With a single pipe pair, downloads arrive on the command pipe, and Receive tells the two apart
// by its state alone.
uint8_t BoardModel::DataOutEndpoint() const {
    return config_.interfaceClass == InterfaceClass::kSinglePair ? wire::driver::kCommandOut
                                                                 : wire::driver::kDataOut;
}

uint8_t BoardModel::DataInEndpoint() const {
    return config_.interfaceClass == InterfaceClass::kSinglePair ? wire::driver::kCommandIn
                                                                 : wire::driver::kDataIn;
}

// With a single pair kDataIn has no queue, and commandIn_ carries the data as well. The endpoint
// that DataInEndpoint returns has a queue in either case, which Respond relies on.
TransferQueue* BoardModel::InPipe(uint8_t endpoint) {
    if (endpoint == wire::driver::kCommandIn) return &commandIn_;
    if (endpoint == wire::driver::kDataIn && DataInEndpoint() == wire::driver::kDataIn)
        return &dataIn_;
    return nullptr;
}

bool BoardModel::CameraPowered() const {
    return (i2c_.Controller().At(reg::kCameraPower) & reg::kCameraPowerBit) != 0;
}

void BoardModel::Receive(uint8_t endpoint, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // Tested again on every pass, because one chunk may hold the announcing command followed
        // by image bytes. The test on partial_ makes a half-received command finish first instead
        // of having its rest taken as image data.
        if (endpoint == DataOutEndpoint() && updates_.ExpectingImage() && partial_.empty()) {
            bytes = bytes.subspan(updates_.Consume(bytes));
            continue;
        }
        if (endpoint != wire::driver::kCommandOut) {
            return;  // data nobody announced is dropped
        }
        size_t taken = TakeCommandBytes(bytes);
        if (taken == 0) return;  // a malformed block ended the chunk
        bytes = bytes.subspan(taken);
    }
}

// Appends bytes up to the end of the block being reassembled and runs the block when whole.
// Returns the bytes taken; 0 when a malformed header ended the chunk.
size_t BoardModel::TakeCommandBytes(std::span<const uint8_t> bytes) {
    // The header is gathered first, since the parameter length is known only from it.
    size_t need = kHeaderSize - std::min<size_t>(partial_.size(), kHeaderSize);
    if (need == 0) {
        uint32_t paramLength = LoadBe32(partial_.data() + kCmdParamLengthOffset);
        // The padding belongs to the block and is taken with it, so it is not read as the start of
        // the next one: header and parameters of 100 bytes together occupy 128.
        need = RoundUp(kHeaderSize + paramLength, 64) - partial_.size();
    }
    // need is at least 1 here, because a whole block is removed from partial_ as soon as it is
    // complete. A return of 0 is thus left for the malformed header.
    size_t take = std::min(need, bytes.size());
    partial_.insert(partial_.end(), bytes.begin(), bytes.begin() + take);
    if (partial_.size() < kHeaderSize) return take;
    uint32_t paramLength = LoadBe32(partial_.data() + kCmdParamLengthOffset);
    if (paramLength > kMaxParameterBytes) {
        // No way to find the next block in the stream: answer once and drop what came.
        Command c{LoadBe32(partial_.data()), LoadBe32(partial_.data() + kCmdSequenceOffset), {}};
        partial_.clear();
        Respond(c, StatusOnly(board_status::kUnknownCommand));
        return 0;
    }
    // A block without further bytes is whole as soon as its header is; otherwise the next call
    // fetches the rest.
    if (partial_.size() == RoundUp(kHeaderSize + paramLength, 64)) {
        std::vector<uint8_t> block;
        // The swap empties partial_ before the command runs, and the local block keeps the bytes
        // alive that the command's params point into.
        block.swap(partial_);
        ExecuteBlock(block);
    }
    return take;
}

void BoardModel::ExecuteBlock(const std::vector<uint8_t>& block) {
    uint32_t sequence = LoadBe32(block.data() + kCmdSequenceOffset);
    // Logged before the stall check, so Sequences() includes held commands, in order of arrival.
    sequences_.push_back(sequence);
    if (sequences_.size() > kSequenceLog) sequences_.pop_front();
    if (stalled_) {
        trace_.Note(BoardTrace::Event::kHeld, 0, LoadBe32(block.data()), sequence);
        if (held_.size() < kMaxHeldBlocks) held_.push_back(block);
        return;
    }
    uint32_t paramLength = LoadBe32(block.data() + kCmdParamLengthOffset);
    Command c{LoadBe32(block.data()), sequence,
              std::span<const uint8_t>(block.data() + kHeaderSize, paramLength)};
    if (LoadBe32(block.data() + kCmdKindOffset) != 1) {
        Respond(c, StatusOnly(board_status::kUnknownCommand));
        return;
    }
    Run(c);
}

// A fault strikes once: the first entry armed for this code is used and erased, so two entries for
// one code hit two successive commands.
void BoardModel::Run(const Command& c) {
    auto fault = std::find_if(faults_.commands.begin(), faults_.commands.end(),
                              [&](const CommandFault& f) { return f.code == c.code; });
    if (fault == faults_.commands.end()) {
        Respond(c, Dispatch(c));
        return;
    }
    // A faulted command is not carried out; its answer keeps the usual length.
    Reply reply;
    reply.payload.assign(UsualPayloadSize(c), 0);
    if (fault->kind == CommandFault::Kind::kRefuse) {
        reply.status = fault->status;
    } else {
        reply.emptyPayload = true;
    }
    // Erased only after its fields were read, as erase invalidates the iterator.
    faults_.commands.erase(fault);
    Respond(c, std::move(reply));
}

void BoardModel::Release() {
    stalled_ = false;
    frameStall_ = false;
    for (TransferQueue* q : {&commandIn_, &dataIn_}) q->ClearStallPoints();
    std::deque<std::vector<uint8_t>> held;
    // The loop works on a local queue, so a change to held_ while a command runs cannot disturb
    // it.
    held.swap(held_);
    trace_.Note(BoardTrace::Event::kReleased, 0, uint32_t(held.size()));
    for (const auto& block : held) {
        uint32_t paramLength = LoadBe32(block.data() + kCmdParamLengthOffset);
        Command c{LoadBe32(block.data()), LoadBe32(block.data() + kCmdSequenceOffset),
                  std::span<const uint8_t>(block.data() + kHeaderSize, paramLength)};
        Run(c);
    }
}

// Only faulted commands take their length from here, so a handler whose payload changes size needs
// the same change in this table.
uint32_t BoardModel::UsualPayloadSize(const Command& c) const {
    switch (c.code) {
        case kGetStatus:
            return 48;
        case kGetStatus2:
            return 4;
        case kMonGetHeader:
            return 512;
        case kRecGetHeader:
            return kRecordHeaderPayload;
        case kI2COneByteRead:
            return 4;
        case kGpioAcc:
            return c.Word(0) == 0 ? 16 : 0;
        case kI2COneBlockRead:
            // The count is capped before it is rounded: 5 bytes give 4 + 8 = 12, and 10000 give 4
            // + 4096 = 4100. The extended form has its count one word later.
            return 4 + RoundUp(std::min(c.Word(1), kMaxI2cRead), 4);
        case kI2COneBlockReadEx:
            return 4 + RoundUp(std::min(c.Word(2), kMaxI2cRead), 4);
        default:
            return 0;
    }
}

BoardModel::Reply BoardModel::Dispatch(const Command& c) {
    switch (c.code) {
        case kMonStart:
            return OnMonStart(c);
        case kMonStop:
            return OnMonStop();
        case kRecStart:
            return OnRecStart(c);
        case kRecStop:
            return OnRecStop();
        case kSetParam:
            return OnSetParam(c);
        case kGpioAcc:
            return OnGpio(c);
        case kImageAnnounce:
            return OnAnnounce(c);
        case kI2CBufferWrite:
            return OnI2cBufferWrite(c);
        case kI2CStart:
            return OnI2cStart(c);
        case kI2CStop:
            return Reply{};
        case kI2COneByteWrite:
            return OnI2cOneByteWrite(c);
        case kI2COneByteRead:
            return OnI2cOneByteRead(c);
        case kPllSet:
            return OnPllSet(c);
        case kDeviceReset:
            // Only a flag is set, so the answer is still queued; the reset itself is left to the
            // caller of TakeResetRequest.
            resetRequested_ = true;
            return Reply{};
        case kI2COneBlockReadEx:
            return OnI2cBlockRead(c, true);
        case kGetStatus:
            return OnGetStatus();
        case kGetStatus2:
            return OnGetStatus2();
        case kMonGetHeader:
            return OnMonGetHeader();
        case kMonGetFrame:
            return OnMonGetFrame();
        case kRecGetHeader:
            return OnRecGetHeader();
        case kRecGetFrames:
            return OnRecGetFrames();
        case kI2COneBlockWrite:
            return OnI2cBlockWrite(c);
        case kI2COneBlockRead:
            return OnI2cBlockRead(c, false);
        default:
            return StatusOnly(board_status::kUnknownCommand);
    }
}

void BoardModel::Respond(const Command& c, Reply reply) {
    std::vector<uint8_t> response(kHeaderSize + reply.payload.size(), 0);
    StoreBe32(response.data(), c.code);  // not examined by the host; helps reading traces
    StoreBe32(response.data() + 4, c.sequence);
    StoreBe32(response.data() + kRspStatusOffset, reply.status);
    StoreBe32(response.data() + kRspPayloadLengthOffset,
              reply.emptyPayload ? 0 : uint32_t(reply.payload.size()));
    std::copy(reply.payload.begin(), reply.payload.end(), response.begin() + kHeaderSize);
    // Noted before the next statement moves the response away, as its size is needed here.
    trace_.Note(BoardTrace::Event::kExecuted, 0, c.code, c.sequence, reply.status,
                uint32_t(response.size()));
    // The response goes in before the data: with a single pair both use commandIn_, and the host
    // has to meet the response first.
    Queue(commandIn_, {OwnedSegment(std::move(response))});
    if (reply.sendsData) {
        TransferQueue* data = InPipe(DataInEndpoint());
        Queue(*data, std::move(reply.data), reply.stallAt);
    }
}

void BoardModel::Queue(TransferQueue& pipe, std::vector<Segment> segments, size_t stallAt) {
    size_t length = 0;
    // Summed before Push takes the segments.
    for (const Segment& s : segments) length += s.size;
    pipe.Push(std::move(segments), stallAt);
    bool zeroLength = false;
    switch (config_.zeroLength) {
        case ZeroLengthPolicy::kSinglePacket:
            // With 512-byte packets, a transfer of 512 bytes qualifies here; one of 1024 does so
            // only under kAnyMultiple.
            zeroLength = length == config_.maxPacket;
            break;
        case ZeroLengthPolicy::kAnyMultiple:
            // Without the first test an empty transfer would count as a multiple, since 0 % n is
            // 0.
            zeroLength = length > 0 && length % config_.maxPacket == 0;
            break;
        case ZeroLengthPolicy::kNever:
            break;
    }
    if (zeroLength) pipe.PushZeroLength();
}

void BoardModel::BusReset() {
    // The counts are taken before the queues are cleared, so the trace shows what was lost.
    trace_.Note(BoardTrace::Event::kBusReset, 0, uint32_t(commandIn_.TransferCount()),
                uint32_t(dataIn_.TransferCount()), uint32_t(held_.size()),
                uint32_t(partial_.size()));
    commandIn_.Clear();
    dataIn_.Clear();
    partial_.clear();
    held_.clear();
    updates_.Abandon();
    // A stall made by Stall() alone outlasts a bus reset.
    if (std::exchange(frameStall_, false)) stalled_ = false;  // the halted pipe is cleared
}

void BoardModel::PowerOn() {
    trace_.Note(BoardTrace::Event::kPowerOn, 0);
    BusReset();
    stream_.Reset();
    recording_.Clear();
    i2c_.RecordIndex().Replace({});
    // Needed after BusReset, which ends only a stall that came from a frame.
    stalled_ = false;
    frameStall_ = false;
    // Faults meant to act after power on have to be armed after this call.
    faults_ = FaultSwitches{};
    i2cMode_ = 0;
}

bool BoardModel::TakeResetRequest() {
    bool requested = resetRequested_;
    resetRequested_ = false;
    return requested;
}

std::string BoardModel::DescribeState() const {
    std::string text = "stalled " + std::to_string(stalled_) + " (frame " +
                       std::to_string(frameStall_) + "), held " + std::to_string(held_.size()) +
                       ", partial " + std::to_string(partial_.size()) + " bytes, command-in " +
                       commandIn_.Describe() + ", data-in " + dataIn_.Describe() +
                       ", armed faults: " + std::to_string(faults_.commands.size()) +
                       " command, zero header " + std::to_string(faults_.zeroHeader) +
                       ", frame lengths " + std::to_string(faults_.frameLengths.size()) +
                       ", stall in frame " + std::to_string(faults_.stallInFrame) + "\n";
    return text + trace_.Describe(160);
}

}  // namespace zep3d::boardsim
