// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream of an open board session, as the tool, the Python module and the GStreamer
// element read it: the read recipe (client/monitor_stream.h) with every call watched by the
// session, waits bounded by a time-out and ended by an interruption or a cancel, frame sizes the
// program cannot take refused (with a port reset, so the board is back in step), and the stop
// with its drain. Front ends turn the steps into their own errors.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "client/board_session.h"
#include "client/limits.h"
#include "client/monitor_stream.h"

namespace zep3d::client {

struct FrameSourcePolicy {
    Milliseconds picturePollPause{100};  // between status reads without a picture
    // Between two looks at the frame state: well below a frame time at any rate a board
    // streams, long against one status exchange.
    Milliseconds framePollPause{1};
    // Larger header sizes are refused, never allocated.
    uint32_t largestSide = kLargestFrameSide;
    int drainFrames = 4;                 // frames the board may still hold after the stop
    // Each call of the stop and the drain; none: the time-out.
    std::optional<Milliseconds> stopBound = std::nullopt;
};

enum class SourceOutcome {
    kOk,
    kFailed,          // a library call failed: `result` and `failure` say how
    kNoPicture,       // the board saw no camera picture within the time-out
    kNoFrame,         // no frame within the time-out
    kInterrupted,     // a wait ended by the program's interruption or the session's cancel
    kZeroSize,        // the header gave width or height 0: the port was reset
    kImpossibleSize,  // the header gave a side above the largest: the port was reset
    kWrongLength,     // the frame brought another length than requested: the port was reset
};

struct SourceStep {
    SourceOutcome outcome = SourceOutcome::kOk;
    uint32_t result = ZEP3D_OK;
    FailureKind failure = FailureKind::kResult;  // for kFailed
    bool Ok() const { return outcome == SourceOutcome::kOk; }
    // Whether the step ended because of an interruption or a cancel, not because of the board.
    bool Interrupted() const {
        return outcome == SourceOutcome::kInterrupted ||
               (outcome == SourceOutcome::kFailed && (failure == FailureKind::kInterrupted ||
                                                      failure == FailureKind::kCancelled));
    }
};

class FrameSource {
public:
    // `timeout` bounds each wait (picture, frame) and each call; none: no bound.
    FrameSource(BoardSession& session, FrameSourcePolicy policy,
                std::optional<Milliseconds> timeout);

    void SetTimeout(std::optional<Milliseconds> timeout) { timeout_ = timeout; }
    std::optional<Milliseconds> Timeout() const { return timeout_; }
    BoardSession& Session() const { return session_; }

    // Waits for the board to see a camera picture (its size in `status`), then starts the
    // stream over the whole picture.
    SourceStep Start(ZEP3D_STATUS& status);
    // Polls until the board reports a frame ready.
    SourceStep WaitForFrame();
    // The ready frame's header, its sizes checked.
    SourceStep ReadHeader(ZEP3D_FRAME_HEADER& header);
    // Reads the frame into `buffer`, exactly `request` bytes; `got` tells what arrived.
    SourceStep ReadFrame(void* buffer, uint32_t request, uint32_t& got);
    // Stops the stream (a failed stop resets the port), then fetches and drops what the board
    // still holds, so that the next start is clean.
    SourceStep Stop();
    // After a failure: a stop bounded by `bound`, its result ignored.
    void Abandon(Milliseconds bound);

private:
    class SessionControl;
    SourceStep Step(const StreamStep& step, SourceOutcome gaveUp,
                    const SessionControl& control) const;

    BoardSession& session_;
    FrameSourcePolicy policy_;
    MonitorStream stream_;
    std::optional<Milliseconds> timeout_;
};

}  // namespace zep3d::client
