// Command framing of the board: reassembly, faults, stalls and the response queues.
#include "boardsim/model/board_model.h"

#include <algorithm>
#include <utility>

#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using namespace wire;
using wire::driver::InterfaceClass;

namespace {
constexpr size_t kSequenceLog = 4096;
constexpr size_t kMaxHeldBlocks = 64;
}  // namespace

uint32_t BoardModel::Command::word(size_t i) const {
    return params.size() >= (i + 1) * 4 ? loadBe32(params.data() + i * 4) : 0;
}

BoardModel::BoardModel(const BoardConfig& config, const Clock& clock,
                       std::unique_ptr<FramePattern> pattern)
    : config_(config),
      clock_(clock),
      pattern_(pattern ? std::move(pattern) : makePattern(config_.picture)),
      stream_(clock, config_.fpsCentis, *pattern_),
      recording_(config_) {}

uint8_t BoardModel::dataOutEndpoint() const {
    return config_.interfaceClass == InterfaceClass::SinglePair ? wire::driver::kCommandOut
                                                                : wire::driver::kDataOut;
}

uint8_t BoardModel::dataInEndpoint() const {
    return config_.interfaceClass == InterfaceClass::SinglePair ? wire::driver::kCommandIn
                                                                : wire::driver::kDataIn;
}

TransferQueue* BoardModel::inPipe(uint8_t endpoint) {
    if (endpoint == wire::driver::kCommandIn) return &commandIn_;
    if (endpoint == wire::driver::kDataIn && dataInEndpoint() == wire::driver::kDataIn)
        return &dataIn_;
    return nullptr;
}

bool BoardModel::cameraPowered() const {
    return (i2c_.controller().at(reg::kCameraPower) & reg::kCameraPowerBit) != 0;
}

void BoardModel::receive(uint8_t endpoint, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        if (endpoint == dataOutEndpoint() && updates_.expectingImage() && partial_.empty()) {
            bytes = bytes.subspan(updates_.consume(bytes));
            continue;
        }
        if (endpoint != wire::driver::kCommandOut) {
            discarded_ += bytes.size();  // data nobody announced
            return;
        }
        size_t taken = takeCommandBytes(bytes);
        if (taken == 0) return;  // a malformed block ended the chunk
        bytes = bytes.subspan(taken);
    }
}

// Appends bytes up to the end of the block being reassembled and runs the block when whole.
// Returns the bytes taken; 0 when a malformed header ended the chunk.
size_t BoardModel::takeCommandBytes(std::span<const uint8_t> bytes) {
    size_t need = kHeaderSize - std::min<size_t>(partial_.size(), kHeaderSize);
    if (need == 0) {
        uint32_t paramLength = loadBe32(partial_.data() + kCmdParamLengthOffset);
        need = roundUp(kHeaderSize + paramLength, 64) - partial_.size();
    }
    size_t take = std::min(need, bytes.size());
    partial_.insert(partial_.end(), bytes.begin(), bytes.begin() + take);
    if (partial_.size() < kHeaderSize) return take;
    uint32_t paramLength = loadBe32(partial_.data() + kCmdParamLengthOffset);
    if (paramLength > kMaxParameterBytes) {
        // No way to find the next block in the stream: answer once and drop what came.
        Command c{loadBe32(partial_.data()), loadBe32(partial_.data() + kCmdSequenceOffset), {}};
        partial_.clear();
        respond(c, statusOnly(board_status::kUnknownCommand));
        return 0;
    }
    if (partial_.size() == roundUp(kHeaderSize + paramLength, 64)) {
        std::vector<uint8_t> block;
        block.swap(partial_);
        executeBlock(block);
    }
    return take;
}

void BoardModel::executeBlock(const std::vector<uint8_t>& block) {
    uint32_t sequence = loadBe32(block.data() + kCmdSequenceOffset);
    sequences_.push_back(sequence);
    if (sequences_.size() > kSequenceLog) sequences_.pop_front();
    ++commandCount_;
    if (stalled_) {
        if (held_.size() < kMaxHeldBlocks) held_.push_back(block);
        return;
    }
    uint32_t paramLength = loadBe32(block.data() + kCmdParamLengthOffset);
    Command c{loadBe32(block.data()), sequence,
              std::span<const uint8_t>(block.data() + kHeaderSize, paramLength)};
    if (loadBe32(block.data() + kCmdKindOffset) != 1) {
        respond(c, statusOnly(board_status::kUnknownCommand));
        return;
    }
    run(c);
}

void BoardModel::run(const Command& c) {
    auto fault = std::find_if(faults_.commands.begin(), faults_.commands.end(),
                              [&](const CommandFault& f) { return f.code == c.code; });
    if (fault == faults_.commands.end()) {
        respond(c, dispatch(c));
        return;
    }
    // A faulted command is not carried out; its answer keeps the usual length.
    Reply reply;
    reply.payload.assign(usualPayloadSize(c), 0);
    if (fault->kind == CommandFault::Kind::Refuse) {
        reply.status = fault->status;
    } else {
        reply.emptyPayload = true;
    }
    faults_.commands.erase(fault);
    respond(c, std::move(reply));
}

void BoardModel::release() {
    stalled_ = false;
    frameStall_ = false;
    for (TransferQueue* q : {&commandIn_, &dataIn_}) q->clearStallPoints();
    std::deque<std::vector<uint8_t>> held;
    held.swap(held_);
    for (const auto& block : held) {
        uint32_t paramLength = loadBe32(block.data() + kCmdParamLengthOffset);
        Command c{loadBe32(block.data()), loadBe32(block.data() + kCmdSequenceOffset),
                  std::span<const uint8_t>(block.data() + kHeaderSize, paramLength)};
        run(c);
    }
}

uint32_t BoardModel::usualPayloadSize(const Command& c) const {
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
            return c.word(0) == 0 ? 16 : 0;
        case kI2COneBlockRead:
            return 4 + roundUp(std::min(c.word(1), kMaxI2cRead), 4);
        case kI2COneBlockReadEx:
            return 4 + roundUp(std::min(c.word(2), kMaxI2cRead), 4);
        default:
            return 0;
    }
}

BoardModel::Reply BoardModel::dispatch(const Command& c) {
    switch (c.code) {
        case kMonStart:
            return onMonStart(c);
        case kMonStop:
            return onMonStop();
        case kRecStart:
            return onRecStart(c);
        case kRecStop:
            return onRecStop();
        case kSetParam:
            return onSetParam(c);
        case kGpioAcc:
            return onGpio(c);
        case kImageAnnounce:
            return onAnnounce(c);
        case kI2CBufferWrite:
            return onI2cBufferWrite(c);
        case kI2CStart:
            return onI2cStart(c);
        case kI2CStop:
            return Reply{};
        case kI2COneByteWrite:
            return onI2cOneByteWrite(c);
        case kI2COneByteRead:
            return onI2cOneByteRead(c);
        case kPllSet:
            return onPllSet(c);
        case kDeviceReset:
            resetRequested_ = true;
            return Reply{};
        case kI2COneBlockReadEx:
            return onI2cBlockRead(c, true);
        case kGetStatus:
            return onGetStatus();
        case kGetStatus2:
            return onGetStatus2();
        case kMonGetHeader:
            return onMonGetHeader();
        case kMonGetFrame:
            return onMonGetFrame();
        case kRecGetHeader:
            return onRecGetHeader();
        case kRecGetFrames:
            return onRecGetFrames();
        case kI2COneBlockWrite:
            return onI2cBlockWrite(c);
        case kI2COneBlockRead:
            return onI2cBlockRead(c, false);
        default:
            return statusOnly(board_status::kUnknownCommand);
    }
}

void BoardModel::respond(const Command& c, Reply reply) {
    std::vector<uint8_t> response(kHeaderSize + reply.payload.size(), 0);
    storeBe32(response.data(), c.code);  // not examined by the host; helps reading traces
    storeBe32(response.data() + 4, c.sequence);
    storeBe32(response.data() + kRspStatusOffset, reply.status);
    storeBe32(response.data() + kRspPayloadLengthOffset,
              reply.emptyPayload ? 0 : uint32_t(reply.payload.size()));
    std::copy(reply.payload.begin(), reply.payload.end(), response.begin() + kHeaderSize);
    queue(commandIn_, {ownedSegment(std::move(response))});
    if (reply.sendsData) {
        TransferQueue* data = inPipe(dataInEndpoint());
        queue(*data, std::move(reply.data), reply.stallAt);
    }
}

void BoardModel::queue(TransferQueue& pipe, std::vector<Segment> segments, size_t stallAt) {
    size_t length = 0;
    for (const Segment& s : segments) length += s.size;
    pipe.push(std::move(segments), stallAt);
    bool zeroLength = false;
    switch (config_.zeroLength) {
        case ZeroLengthPolicy::SinglePacket:
            zeroLength = length == config_.maxPacket;
            break;
        case ZeroLengthPolicy::AnyMultiple:
            zeroLength = length > 0 && length % config_.maxPacket == 0;
            break;
        case ZeroLengthPolicy::Never:
            break;
    }
    if (zeroLength) pipe.pushZeroLength();
}

void BoardModel::busReset() {
    commandIn_.clear();
    dataIn_.clear();
    partial_.clear();
    held_.clear();
    updates_.abandon();
    if (std::exchange(frameStall_, false)) stalled_ = false;  // the halted pipe is cleared
}

void BoardModel::powerOn() {
    busReset();
    stream_.reset();
    recording_.clear();
    i2c_.recordIndex().replace({});
    stalled_ = false;
    frameStall_ = false;
    faults_ = FaultSwitches{};
    i2cMode_ = 0;
}

bool BoardModel::takeResetRequest() {
    bool requested = resetRequested_;
    resetRequested_ = false;
    return requested;
}

}  // namespace zep3d::boardsim
