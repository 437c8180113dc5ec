// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream of one board as every front end reads it: wait for the camera's picture,
// start the stream, poll the frame state until a frame is ready, read its header, read its bytes
// (the frame rounded up to 64), stop and drain. A read that leaves bytes in the data pipe resets
// the port, so that no rest of a frame is ever read as the start of the next one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "library.h"

namespace zep3d::client {

// Frame requests are whole multiples of this many bytes.
inline constexpr uint64_t kFrameRequestGranule = 64;

// Bytes of a frame of `pictureType` (one byte per pixel for ZEP3D_PICTURE_ONE_BYTE, else two).
uint64_t FrameBytes(uint32_t width, uint32_t height, int32_t pictureType = ZEP3D_PICTURE_UYVY);
// What a frame of `frameBytes` is read with: rounded up to 64.
uint64_t FrameRequest(uint64_t frameBytes);

// How a front end paces, bounds and ends the stream's calls and waits. The defaults run calls
// as they are, sleep through pauses and never give up.
class StreamControl {
public:
    virtual ~StreamControl() = default;
    // Runs one library call; `timedOut` says whether the front end's watch aborted it.
    virtual uint32_t Call(const std::function<uint32_t()>& call, bool& timedOut);
    // Sleeps for `pause`; false ends the wait at once (cancelled).
    virtual bool Pause(std::chrono::milliseconds pause);
    // Asked in every round of a wait (before a frame-state poll, after a picture check): true
    // ends the wait (a time-out or an abort).
    virtual bool GiveUp() { return false; }
    // Told after each frame-state poll that found no frame.
    virtual void NotReady() {}
};

enum class StreamOutcome {
    kOk,
    kFailed,       // the library call failed: `result` (and `timedOut`) say how
    kGaveUp,       // the wait ended by GiveUp
    kCancelled,    // a pause was cancelled
    kZeroSize,     // the header gave width or height 0: the port was reset, the parameters cleared
    kWrongLength,  // the frame brought another length than requested: the port was reset
};

struct StreamStep {
    StreamOutcome outcome = StreamOutcome::kOk;
    uint32_t result = ZEP3D_OK;
    bool timedOut = false;
    bool Ok() const { return outcome == StreamOutcome::kOk; }
};

// The pauses of the waits.
struct MonitorPolicy {
    std::chrono::milliseconds picturePollPause{100};  // between status reads without a picture
    std::chrono::milliseconds framePollPause{0};      // between frame-state polls; 0: back to back
};

class MonitorStream {
public:
    MonitorStream(const Library& library, MonitorPolicy policy)
        : library_(library), policy_(policy) {}

    // Reads the status until the board sees a camera picture (OrgSizeW and OrgSizeH above 0).
    StreamStep AwaitPicture(ZEP3D_STATUS& status, StreamControl& control) const;
    StreamStep Start(const ZEP3D_MON_PARAM& window, StreamControl& control) const;
    // Polls the frame state until a frame is ready.
    StreamStep WaitForFrame(StreamControl& control) const;
    // The ready frame's header. A zero size means the stream is out of step: the port is reset
    // and the parameters cleared (both results ignored), and kZeroSize returned.
    StreamStep ReadHeader(ZEP3D_FRAME_HEADER& header, StreamControl& control) const;
    // Reads the frame into `buffer`, exactly `request` bytes; `got` tells what arrived. A read
    // that fails or brings another length resets the port (its result ignored).
    StreamStep ReadFrame(void* buffer, uint32_t request, uint32_t& got,
                         StreamControl& control) const;
    // Stops the stream; a failed stop resets the port (best effort to unstick the board).
    StreamStep Stop(StreamControl& control) const;
    // Fetches and drops the frames the board still holds after a stop, at most `maxFrames`, each
    // no larger than `maxSide` pixels a side. Ends at the first frame state other than ready or
    // the first failure. True when the board holds no frame any more.
    bool Drain(int maxFrames, uint32_t maxSide, StreamControl& control) const;

    const Library& GetLibrary() const { return library_; }

private:
    StreamStep Run(const std::function<uint32_t()>& call, StreamControl& control) const;

    const Library& library_;
    MonitorPolicy policy_;
};

}  // namespace zep3d::client
