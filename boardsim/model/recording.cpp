// SPDX-License-Identifier: LGPL-2.1-or-later
// Recording: capture, JPEG encoding and the memory and index layout the host rebuilds from.
#include "boardsim/model/recording.h"

#include <algorithm>

#include "boardsim/model/frame_pattern.h"
#include "boardsim/model/jpeg_encoder.h"
#include "wire/board_protocol.h"

namespace zep3d::boardsim {

using wire::StoreBe32;

// Turns a timed recording into JPEG files laid out as the board's memory. Start only notes the
// time and the limit; Stop does the work, deriving the frame count from the elapsed time, then
// rendering and encoding each picture. LayOut gives the files their slots, has WriteSlot fill the
// two banks and ends with BuildIndex. HeaderPayload, MemorySize and Memory read that result, so
// until Stop has laid frames out they describe an empty recording.
void Recording::Start(uint32_t frameLimit, std::chrono::nanoseconds now) {
    Clear();
    limit_ = frameLimit == 0 ? kDefaultRecordFrames : std::min(frameLimit, kMaxRecordFrames);
    start_ = now;
    recording_ = true;
}

void Recording::Clear() {
    recording_ = false;
    frames_.clear();
    banks_[0].reset();
    banks_[1].reset();
    index_.clear();
}

bool Recording::Stop(std::chrono::nanoseconds now) {
    if (!recording_) return true;
    recording_ = false;
    auto elapsed = std::max<int64_t>(0, (now - start_).count());
    // Nanoseconds times hundredths of a frame per second, hence the divisor 10^11: 2 s at 1500
    // give 30 frames, which the default limit then cuts to 4.
    uint64_t due = uint64_t((unsigned __int128)elapsed * config_.fpsCentis / 100'000'000'000ull);
    uint32_t count = uint32_t(std::clamp<uint64_t>(due, 1, limit_));

    ColourBarPattern pattern;
    FrameGeometry geometry{config_.recordWidth, config_.recordHeight,
                           Window{0, 0, config_.recordWidth, config_.recordHeight}, config_.layout};
    pattern.Prepare(geometry);
    FrameImage picture;
    std::vector<std::vector<uint8_t>> jpegs;
    for (uint32_t k = 0; k < count; ++k) {
        pattern.Render(k * 4, picture);  // every 4th frame, so motion shows in a few frames
        auto jpeg =
            EncodeJpeg(picture.bytes, config_.recordWidth, config_.recordHeight, config_.layout);
        // LayOut inserts before the last two bytes and reads the byte ahead of them, so a shorter
        // file must not reach it. Returning here leaves no frames, as Start cleared them.
        if (!jpeg || jpeg->size() < 4) return false;
        jpegs.push_back(std::move(*jpeg));
    }
    LayOut(std::move(jpegs));
    return true;
}

void Recording::LayOut(std::vector<std::vector<uint8_t>> jpegs) {
    uint32_t next[2] = {0, 0};
    for (size_t k = 0; k < jpegs.size(); ++k) {
        std::vector<uint8_t>& jpeg = jpegs[k];
        // Fill bytes before the end marker so that C mod 4 = k mod 4.
        uint32_t end = kSlotHeaderSize + uint32_t(jpeg.size());
        // For k = 2 and a file of 1001 bytes, end is 1065, so fill is (2 + 4 - 1) % 4 = 1 and C
        // becomes 1066, which is 2 mod 4.
        uint32_t fill = (uint32_t(k % 4) + 4 - end % 4) % 4;
        jpeg.insert(jpeg.end() - 2, fill, 0xFF);
        RecordedFrame f;
        f.endPosition = end + fill;
        f.dataLength = wire::RoundUp(uint32_t(jpeg.size()), 4);
        // At most three bytes go unwritten, the end marker and this one before it, so one byte of
        // B is enough.
        f.fillWord = uint32_t(jpeg[jpeg.size() - 3]) << 24;
        unsigned bank = k % 2;
        f.slotOffset = bank * wire::kRecordSecondBank + next[bank];
        next[bank] += f.dataLength + kSlotHeaderSize;
        f.jpeg = std::move(jpeg);
        frames_.push_back(std::move(f));
    }
    // WriteSlot skips the slot heads and the last partial words, which therefore keep this fill.
    std::vector<uint8_t> banks[2] = {std::vector<uint8_t>(next[0], kStaleByte),
                                     std::vector<uint8_t>(next[1], kStaleByte)};
    for (size_t k = 0; k < frames_.size(); ++k) WriteSlot(banks[k % 2], frames_[k]);
    banks_[0] = std::make_shared<const std::vector<uint8_t>>(std::move(banks[0]));
    banks_[1] = std::make_shared<const std::vector<uint8_t>>(std::move(banks[1]));
    BuildIndex();
}

void Recording::WriteSlot(std::vector<uint8_t>& bank, const RecordedFrame& frame) const {
    uint8_t* slot = bank.data() + (frame.slotOffset % wire::kRecordSecondBank);
    std::fill(slot + kSlotHeadSize, slot + kSlotHeaderSize, 0);
    // Whole words only: the file's last C mod 4 bytes are left for the host to complete.
    uint32_t written = frame.endPosition / 4 * 4 - kSlotHeaderSize;
    // With C = 1066 and a file of 1002 bytes, written is 1064 - 64 = 1000: the last two bytes stay
    // stale.
    std::copy_n(frame.jpeg.begin(), written, slot + kSlotHeaderSize);
}

void Recording::BuildIndex() {
    // One entry more than there are frames: it stays zero, and as frame entries count from 1, its
    // first word sets it apart.
    index_.assign((frames_.size() + 1) * wire::kRecordIndexEntrySize, 0);
    for (size_t k = 0; k < frames_.size(); ++k) {
        uint8_t* e = index_.data() + k * wire::kRecordIndexEntrySize;
        const RecordedFrame& f = frames_[k];
        StoreBe32(e, uint32_t(k + 1));  // non-zero: a frame entry
        StoreBe32(e + 4, f.slotOffset);
        StoreBe32(e + 8, uint32_t(f.jpeg.size()));
        StoreBe32(e + 12, f.dataLength);
        StoreBe32(e + 16, f.fillWord);
        StoreBe32(e + 20, f.endPosition);
    }
}

std::vector<uint8_t> Recording::HeaderPayload() const {
    std::vector<uint8_t> p(kRecordHeaderPayload, 0);
    StoreBe32(p.data(), uint32_t(frames_.size()));
    StoreBe32(p.data() + 4, MemorySize());
    p[8] = 1;   // frames are JPEG files
    p[9] = 85;  // encoder quality
    wire::StoreBe16(p.data() + 10, uint16_t(config_.recordWidth));
    StoreBe32(p.data() + 13, config_.fpsCentis);
    wire::StoreBe16(p.data() + 17, uint16_t(config_.recordHeight));
    StoreBe32(p.data() + 20, uint32_t(index_.size()));
    return p;
}

// Counts the gap between the banks too, so the result equals the sum of the segments Memory
// returns. A single frame leaves the second bank empty, and then the first alone counts.
uint32_t Recording::MemorySize() const {
    if (!banks_[0]) return 0;
    if (banks_[1]->empty()) return uint32_t(banks_[0]->size());
    return wire::kRecordSecondBank + uint32_t(banks_[1]->size());
}

std::vector<Segment> Recording::Memory() const {
    std::vector<Segment> segments;
    if (!banks_[0]) return segments;
    segments.push_back(Segment{banks_[0], banks_[0]->data(), banks_[0]->size()});
    if (banks_[1]->empty()) return segments;
    AppendFill(segments, wire::kRecordSecondBank - banks_[0]->size());
    segments.push_back(Segment{banks_[1], banks_[1]->data(), banks_[1]->size()});
    return segments;
}

}  // namespace zep3d::boardsim
