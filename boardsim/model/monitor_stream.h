// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream: frames come due at the frame rate; one frame waits for the host at a time
// and frames that come due while it waits are counted as dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "boardsim/model/clock.h"
#include "boardsim/model/frame_pattern.h"

namespace zep3d::boardsim {

class MonitorStream {
public:
    MonitorStream(const Clock& clock, uint32_t fpsCentis, FramePattern& pattern);

    void Start(const FrameGeometry& geometry);
    // Stops new frames; a frame already waiting can still be fetched.
    void Stop() { running_ = false; }
    // Drops the stream and any waiting frame.
    void Reset();
    // Moves the stream to the clock's present. Without camera picture no frame comes due.
    void Update(bool pictureAvailable);

    bool Running() const { return running_; }
    bool FrameWaiting() const { return waiting_ >= 0; }
    // 0: stopped, 1: running with no frame waiting, 2: a frame waits.
    uint32_t FrameState() const { return FrameWaiting() ? 2 : running_ ? 1 : 0; }
    const FrameGeometry& Geometry() const { return geometry_; }
    uint64_t FramesDue() const { return processed_; }
    uint64_t FramesSent() const { return sent_; }
    // Frames dropped since the last call (the header's gap word).
    uint32_t TakeDropped();
    // Renders the waiting frame and hands it out; the stream no longer has it.
    std::shared_ptr<FrameImage> TakeFrame();

private:
    std::shared_ptr<FrameImage> FreeBuffer();

    const Clock& clock_;
    uint32_t fpsCentis_;
    FramePattern& pattern_;
    FrameGeometry geometry_;
    bool running_ = false;
    std::chrono::nanoseconds start_{0};
    uint64_t processed_ = 0;  // frames that came due since start
    int64_t waiting_ = -1;    // index of the waiting frame
    uint64_t dropped_ = 0;
    uint64_t sent_ = 0;
    std::vector<std::shared_ptr<FrameImage>> pool_;
};

}  // namespace zep3d::boardsim
