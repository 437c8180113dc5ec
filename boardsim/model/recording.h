// SPDX-License-Identifier: LGPL-2.1-or-later
// Recording into board memory: frames as JPEG files in two banks of slots, an index of 32-byte
// entries served over I2C, and the header that announces the index size.
//
// Slot layout (A + 64 bytes): bytes 0..15 are the slot head, which the host copies from the
// index entry (the board leaves them stale); 16..63 are zero; the JPEG file starts at 64 and
// ends at C (the entry's end position, counted from the slot start). The board writes memory in
// whole 32-bit words, so the last C mod 4 bytes of a file stay unwritten: the host completes
// them from the end-of-image marker and the top byte of the entry's fill word B. Fill bytes
// (0xFF, allowed before any marker) before the end marker give frame k an end position with
// C mod 4 = k mod 4, so every completion case occurs in a recording of four frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "boardsim/model/board_config.h"
#include "boardsim/model/transfer_queue.h"

namespace zep3d::boardsim {

inline constexpr uint32_t kSlotHeadSize = 16;
inline constexpr uint32_t kSlotHeaderSize = 64;
inline constexpr uint32_t kRecordHeaderPayload = 24;
inline constexpr uint32_t kDefaultRecordFrames = 4;
inline constexpr uint32_t kMaxRecordFrames = 16;

struct RecordedFrame {
    std::vector<uint8_t> jpeg;  // the complete file as the host should rebuild it
    uint32_t slotOffset = 0;    // in recorded memory
    uint32_t dataLength = 0;    // A
    uint32_t endPosition = 0;   // C
    uint32_t fillWord = 0;      // B
};

class Recording {
public:
    explicit Recording(const BoardConfig& config) : config_(config) {}

    // `frameLimit` 0 means the default; larger than kMaxRecordFrames is cut to it.
    void Start(uint32_t frameLimit, std::chrono::nanoseconds now);
    // Ends the recording: the frames that came due (at least one, at most the limit) are
    // encoded. False when the encoder failed.
    bool Stop(std::chrono::nanoseconds now);
    void Clear();

    bool IsRecording() const { return recording_; }
    bool HasFrames() const { return !frames_.empty(); }
    const std::vector<RecordedFrame>& Frames() const { return frames_; }
    const std::vector<uint8_t>& Index() const { return index_; }
    // The 24-byte header payload (big-endian fields, IndexSize at offset 20).
    std::vector<uint8_t> HeaderPayload() const;
    // Recorded memory up to the end of the last slot of both banks, as one transfer.
    std::vector<Segment> Memory() const;
    uint32_t MemorySize() const;

private:
    void LayOut(std::vector<std::vector<uint8_t>> jpegs);
    void WriteSlot(std::vector<uint8_t>& bank, const RecordedFrame& frame) const;
    void BuildIndex();

    const BoardConfig& config_;
    bool recording_ = false;
    uint32_t limit_ = kDefaultRecordFrames;
    std::chrono::nanoseconds start_{0};
    std::vector<RecordedFrame> frames_;
    std::shared_ptr<const std::vector<uint8_t>> banks_[2];
    std::vector<uint8_t> index_;
};

}  // namespace zep3d::boardsim
