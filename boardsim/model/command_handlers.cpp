// SPDX-License-Identifier: LGPL-2.1-or-later
// The board's answers to status, parameter, stream, recording and update commands.
#include <algorithm>
#include <utility>

#include "boardsim/model/board_model.h"
#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using namespace wire;

namespace {

// Answers the status, GPIO, parameter, stream, recording and update commands. A handler checks the
// words it needs, acts on the board's state and returns a Reply with a status, a payload or data
// segments. Answers that report the stream first bring it up to date with the camera's power, so
// they show the frames due now. Frame bytes are not copied: the reply holds a lease on the buffer
// they are sent from. One-shot faults are used up by the answer they alter.
constexpr size_t kMaxGpioPorts = 256;

// Keeps a frame buffer marked as in flight while a transfer still sends from it.
struct FrameLease {
    // Sharing ownership only keeps the memory alive; the count is what tells that the bytes are
    // still being read and must not be redrawn.
    explicit FrameLease(std::shared_ptr<FrameImage> f) : frame(std::move(f)) {
        frame->inFlight.fetch_add(1, std::memory_order_relaxed);
    }
    ~FrameLease() {
        // Release: the sender's reads of the bytes happen before the buffer is reused.
        frame->inFlight.fetch_sub(1, std::memory_order_release);
    }
    // A copy would lower the count a second time for a single raise, and the buffer would look
    // free too early.
    FrameLease(const FrameLease&) = delete;
    FrameLease& operator=(const FrameLease&) = delete;
    std::shared_ptr<FrameImage> frame;
};

// Stores the values as big-endian words from offset 0 and leaves the rest zero. `size` must be at
// least four times the number of values.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> values, size_t size) {
    std::vector<uint8_t> out(size, 0);
    size_t i = 0;
    for (uint32_t v : values) StoreBe32(out.data() + 4 * i++, v);
    return out;
}

}  // namespace

FrameGeometry BoardModel::PictureGeometry(const Window& requested) const {
    return FrameGeometry{config_.width, config_.height,
                         ClipWindow(requested, config_.width, config_.height), config_.layout};
}

BoardModel::Reply BoardModel::OnMonStart(const Command& c) {
    if (!c.HasWords(4)) return StatusOnly(board_status::kBadParameter);
    stream_.Start(PictureGeometry(Window{c.Word(0), c.Word(1), c.Word(2), c.Word(3)}));
    return Reply{};
}

BoardModel::Reply BoardModel::OnMonStop() {
    stream_.Update(CameraPowered());
    stream_.Stop();
    return Reply{};
}

BoardModel::Reply BoardModel::OnRecStart(const Command& c) {
    if (!c.HasWords(3)) return StatusOnly(board_status::kBadParameter);
    recording_.Start(c.Word(0), clock_.Now());
    // The old index goes as soon as a new recording starts; until the stop fills it again, its
    // registers read as 0.
    i2c_.RecordIndex().Replace({});
    return Reply{};
}

BoardModel::Reply BoardModel::OnRecStop() {
    bool encoded = recording_.Stop(clock_.Now());
    // The index is replaced even when Stop returned false, so the order matters: the early return
    // below must come after it.
    i2c_.RecordIndex().Replace(recording_.Index());  // served over I2C from now on
    if (!encoded) return StatusOnly(board_status::kNoData);
    return Reply{};
}

BoardModel::Reply BoardModel::OnSetParam(const Command& c) {
    if (!c.HasWords(6)) return StatusOnly(board_status::kBadParameter);
    lastParam_.clear();
    for (size_t i = 0; i < 6; ++i) lastParam_.push_back(c.Word(i));
    return Reply{};
}

BoardModel::Reply BoardModel::OnGpio(const Command& c) {
    uint32_t op = c.Word(0), port = c.Word(1);
    if (!c.HasWords(3) || op > 1) return StatusOnly(board_status::kBadParameter);
    // The limit counts distinct ports. With 256 held, a known port can still be read and set,
    // while any other is refused, even for a read.
    if (!gpio_.contains(port) && gpio_.size() >= kMaxGpioPorts) {
        return StatusOnly(board_status::kBadParameter);
    }
    if (op == 1) {
        gpio_[port] = c.Word(2);
        return Reply{};
    }
    // Looking the port up with find gives 0 for one never set without adding an entry that would
    // count against the limit.
    auto it = gpio_.find(port);
    Reply r;
    r.payload = Words({op, port, it == gpio_.end() ? 0u : it->second, 0}, 16);
    return r;
}

BoardModel::Reply BoardModel::OnAnnounce(const Command& c) {
    if (!c.HasWords(1)) return StatusOnly(board_status::kBadParameter);
    updates_.Announce(c.Word(0));
    return Reply{};
}

BoardModel::Reply BoardModel::OnPllSet(const Command& c) {
    if (c.params.size() < 32) return StatusOnly(board_status::kBadParameter);
    updates_.SetPll(c.params);
    return Reply{};
}

BoardModel::Reply BoardModel::OnGetStatus() {
    stream_.Update(CameraPowered());
    bool powered = CameraPowered();
    Window cut = stream_.Geometry().window;
    // A picture width of 0 means no geometry has been set yet, so the whole picture is reported as
    // the cut.
    if (stream_.Geometry().pictureWidth == 0) cut = Window{0, 0, config_.width, config_.height};
    // Bit 0 is streaming, bit 1 recording, bit 2 camera power: a powered board that streams
    // without recording answers 1 | 4 = 5.
    uint32_t op =
        (stream_.Running() ? 1u : 0u) | (recording_.IsRecording() ? 2u : 0u) | (powered ? 4u : 0u);
    Reply r;
    r.payload = Words({0, kHwVersion, kFwVersion, op, config_.number, powered ? config_.width : 0,
                       powered ? config_.height : 0, cut.x, cut.y, cut.width, cut.height, 0},
                      48);
    return r;
}

BoardModel::Reply BoardModel::OnGetStatus2() {
    stream_.Update(CameraPowered());
    Reply r;
    r.payload = Words({stream_.FrameState()}, 4);
    return r;
}

BoardModel::Reply BoardModel::OnMonGetHeader() {
    stream_.Update(CameraPowered());
    if (!stream_.FrameWaiting()) {
        Reply r = StatusOnly(board_status::kNoData);
        // The refusal still carries 512 bytes, the size of a real header.
        r.payload.assign(512, 0);
        return r;
    }
    const Window& w = stream_.Geometry().window;
    // Taken only after the waiting check, so the fault stays armed until a header is really given
    // out.
    bool zero = std::exchange(faults_.zeroHeader, false);
    auto elapsedMs = uint32_t(clock_.Now().count() / 1'000'000);
    Reply r;
    // The fault clears only the size in words 6 and 7; the window in words 2 to 5 keeps its real
    // values.
    r.payload =
        Words({uint32_t(stream_.FramesDue()), elapsedMs, w.x, w.y, w.width, w.height,
               zero ? 0 : w.width, zero ? 0 : w.height, config_.fpsCentis, stream_.TakeDropped()},
              512);
    return r;
}

BoardModel::Reply BoardModel::OnMonGetFrame() {
    stream_.Update(CameraPowered());
    auto frame = stream_.TakeFrame();
    if (!frame) return StatusOnly(board_status::kNoData);
    auto lease = std::make_shared<const FrameLease>(frame);
    // Long by 0 bytes stands for no fault: the whole frame goes out and nothing is added.
    FrameLengthFault lengthFault{FrameLengthFault::Kind::kLong, 0};
    if (!faults_.frameLengths.empty()) {
        lengthFault = faults_.frameLengths.front();
        faults_.frameLengths.pop_front();
    }
    const bool isShort = lengthFault.kind == FrameLengthFault::Kind::kShort;
    size_t size = frame->bytes.size();
    // The cut is limited to the frame's size, as the unsigned subtraction would wrap: 5000 bytes
    // off a 4096-byte frame sends 0.
    size_t sent = size - (isShort ? std::min<size_t>(size, lengthFault.bytes) : 0);
    Reply r;
    r.sendsData = true;
    if (sent > 0) r.data.push_back(Segment{lease, frame->bytes.data(), sent});
    if (!isShort) AppendFill(r.data, lengthFault.bytes);
    if (std::exchange(faults_.stallInFrame, false)) {
        // Half of the frame bytes sent, without any fill: a 1000-byte frame cut by 200 stalls at
        // 400.
        r.stallAt = sent / 2;
        stalled_ = true;
        frameStall_ = true;
    }
    return r;
}

BoardModel::Reply BoardModel::OnRecGetHeader() {
    Reply r;
    r.payload = recording_.HeaderPayload();
    return r;
}

BoardModel::Reply BoardModel::OnRecGetFrames() {
    if (!recording_.HasFrames()) return StatusOnly(board_status::kNoData);
    Reply r;
    r.sendsData = true;
    r.data = recording_.Memory();
    return r;
}

}  // namespace zep3d::boardsim
