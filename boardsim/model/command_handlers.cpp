// The board's answers to status, parameter, stream, recording and update commands.
#include <algorithm>
#include <utility>

#include "boardsim/model/board_model.h"
#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using namespace wire;

namespace {

constexpr size_t kMaxGpioPorts = 256;

// Keeps a frame buffer marked as in flight while a transfer still sends from it.
struct FrameLease {
    explicit FrameLease(std::shared_ptr<FrameImage> f) : frame(std::move(f)) {
        frame->inFlight.fetch_add(1, std::memory_order_relaxed);
    }
    ~FrameLease() {
        // Release: the sender's reads of the bytes happen before the buffer is reused.
        frame->inFlight.fetch_sub(1, std::memory_order_release);
    }
    FrameLease(const FrameLease&) = delete;
    FrameLease& operator=(const FrameLease&) = delete;
    std::shared_ptr<FrameImage> frame;
};

std::vector<uint8_t> words(std::initializer_list<uint32_t> values, size_t size) {
    std::vector<uint8_t> out(size, 0);
    size_t i = 0;
    for (uint32_t v : values) storeBe32(out.data() + 4 * i++, v);
    return out;
}

}  // namespace

FrameGeometry BoardModel::pictureGeometry(const Window& requested) const {
    return FrameGeometry{config_.width, config_.height,
                         clipWindow(requested, config_.width, config_.height), config_.layout};
}

BoardModel::Reply BoardModel::onMonStart(const Command& c) {
    if (!c.hasWords(4)) return statusOnly(board_status::kBadParameter);
    stream_.start(pictureGeometry(Window{c.word(0), c.word(1), c.word(2), c.word(3)}));
    return Reply{};
}

BoardModel::Reply BoardModel::onMonStop() {
    stream_.update(cameraPowered());
    stream_.stop();
    return Reply{};
}

BoardModel::Reply BoardModel::onRecStart(const Command& c) {
    if (!c.hasWords(3)) return statusOnly(board_status::kBadParameter);
    recording_.start(c.word(0), clock_.now());
    i2c_.recordIndex().replace({});
    return Reply{};
}

BoardModel::Reply BoardModel::onRecStop() {
    bool encoded = recording_.stop(clock_.now());
    i2c_.recordIndex().replace(recording_.index());  // served over I2C from now on
    if (!encoded) return statusOnly(board_status::kNoData);
    return Reply{};
}

BoardModel::Reply BoardModel::onSetParam(const Command& c) {
    if (!c.hasWords(6)) return statusOnly(board_status::kBadParameter);
    lastParam_.clear();
    for (size_t i = 0; i < 6; ++i) lastParam_.push_back(c.word(i));
    return Reply{};
}

BoardModel::Reply BoardModel::onGpio(const Command& c) {
    uint32_t op = c.word(0), port = c.word(1);
    if (!c.hasWords(3) || op > 1) return statusOnly(board_status::kBadParameter);
    if (!gpio_.contains(port) && gpio_.size() >= kMaxGpioPorts) {
        return statusOnly(board_status::kBadParameter);
    }
    if (op == 1) {
        gpio_[port] = c.word(2);
        return Reply{};
    }
    auto it = gpio_.find(port);
    Reply r;
    r.payload = words({op, port, it == gpio_.end() ? 0u : it->second, 0}, 16);
    return r;
}

BoardModel::Reply BoardModel::onAnnounce(const Command& c) {
    if (!c.hasWords(1)) return statusOnly(board_status::kBadParameter);
    updates_.announce(c.word(0));
    return Reply{};
}

BoardModel::Reply BoardModel::onPllSet(const Command& c) {
    if (c.params.size() < 32) return statusOnly(board_status::kBadParameter);
    updates_.setPll(c.params);
    return Reply{};
}

BoardModel::Reply BoardModel::onGetStatus() {
    stream_.update(cameraPowered());
    bool powered = cameraPowered();
    Window cut = stream_.geometry().window;
    if (stream_.geometry().pictureWidth == 0) cut = Window{0, 0, config_.width, config_.height};
    uint32_t op =
        (stream_.running() ? 1u : 0u) | (recording_.recording() ? 2u : 0u) | (powered ? 4u : 0u);
    Reply r;
    r.payload = words({0, kHwVersion, kFwVersion, op, config_.number, powered ? config_.width : 0,
                       powered ? config_.height : 0, cut.x, cut.y, cut.width, cut.height, 0},
                      48);
    return r;
}

BoardModel::Reply BoardModel::onGetStatus2() {
    stream_.update(cameraPowered());
    Reply r;
    r.payload = words({stream_.frameState()}, 4);
    return r;
}

BoardModel::Reply BoardModel::onMonGetHeader() {
    stream_.update(cameraPowered());
    if (!stream_.frameWaiting()) {
        Reply r = statusOnly(board_status::kNoData);
        r.payload.assign(512, 0);
        return r;
    }
    const Window& w = stream_.geometry().window;
    bool zero = std::exchange(faults_.zeroHeader, false);
    auto elapsedMs = uint32_t(clock_.now().count() / 1'000'000);
    Reply r;
    r.payload =
        words({uint32_t(stream_.framesDue()), elapsedMs, w.x, w.y, w.width, w.height,
               zero ? 0 : w.width, zero ? 0 : w.height, config_.fpsCentis, stream_.takeDropped()},
              512);
    return r;
}

BoardModel::Reply BoardModel::onMonGetFrame() {
    stream_.update(cameraPowered());
    auto frame = stream_.takeFrame();
    if (!frame) return statusOnly(board_status::kNoData);
    auto lease = std::make_shared<const FrameLease>(frame);
    FrameLengthFault lengthFault{FrameLengthFault::Kind::Long, 0};
    if (!faults_.frameLengths.empty()) {
        lengthFault = faults_.frameLengths.front();
        faults_.frameLengths.pop_front();
    }
    const bool isShort = lengthFault.kind == FrameLengthFault::Kind::Short;
    size_t size = frame->bytes.size();
    size_t sent = size - (isShort ? std::min<size_t>(size, lengthFault.bytes) : 0);
    Reply r;
    r.sendsData = true;
    if (sent > 0) r.data.push_back(Segment{lease, frame->bytes.data(), sent});
    if (!isShort) appendFill(r.data, lengthFault.bytes);
    if (std::exchange(faults_.stallInFrame, false)) {
        r.stallAt = sent / 2;
        stalled_ = true;
        frameStall_ = true;
    }
    return r;
}

BoardModel::Reply BoardModel::onRecGetHeader() {
    Reply r;
    r.payload = recording_.headerPayload();
    return r;
}

BoardModel::Reply BoardModel::onRecGetFrames() {
    if (!recording_.hasFrames()) return statusOnly(board_status::kNoData);
    Reply r;
    r.sendsData = true;
    r.data = recording_.memory();
    return r;
}

}  // namespace zep3d::boardsim
