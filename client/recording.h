// SPDX-License-Identifier: LGPL-2.1-or-later
// A recording on a board session as the tool and the Python module make it: room for the whole
// recorded memory taken before the board is touched, the start, a wait the front end bounds,
// the stop and the header, the fetch of the recorded memory, and the JPEG files rebuilt from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/board_session.h"
#include "client/recorded_frames.h"

namespace zep3d::client {

// A board's recorded memory: two banks; frames alternate between them.
inline constexpr uint64_t kRecordedMemory = 2 * kRecordSecondBank;

enum class RecordingStep { kStart, kStop, kHeader, kFetch };

// What a step did for messages: "starting a recording on BOARD", "stopping the recording on
// BOARD", "reading the recording header of BOARD", "fetching the recording of BOARD".
std::string RecordingStepText(RecordingStep step, const std::string& board);

struct RecordingOutcome {
    std::optional<RecordingStep> failedStep;  // none: every step succeeded
    CallOutcome call;                         // the failed step's call
    bool Ok() const { return !failedStep; }
};

class Recording {
public:
    // Takes the room (std::bad_alloc when there is none); its pages stay untouched until the
    // recording arrives, and most of them never are.
    explicit Recording(BoardSession& session);

    // Starts recording at most `frames` frames (0: as many as the memory holds).
    RecordingOutcome Start(uint32_t frames);
    // Lets the board record for `duration`; false when an interruption or a cancel ended the
    // wait first (the recording still runs).
    bool Wait(std::chrono::steady_clock::duration duration) { return session_.Pause(duration); }
    // Stops the recording and reads its header.
    RecordingOutcome Stop();
    // Whether the header names no frame (after Stop): there is nothing to fetch.
    bool RecordedNothing() const { return indexSize_ == 0; }
    // Fetches the recorded memory.
    RecordingOutcome Fetch();
    // Each recorded frame's JPEG file in the fetched memory (an empty one for a slot without an
    // end marker); valid while the recording lives.
    std::vector<std::span<const uint8_t>> Files() const;

private:
    RecordingOutcome Make(RecordingStep step, const std::function<uint32_t()>& call);

    BoardSession& session_;
    std::unique_ptr<uint8_t, decltype(&std::free)> room_;
    uint32_t indexSize_ = 0;
    bool fetched_ = false;
};

}  // namespace zep3d::client
