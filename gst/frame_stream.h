// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream of one open board, as the element drives it: the host layer's frame source
// over the board's session, its steps told as the element's outcomes and messages, and the pace
// of the frame polls taken from the board's frame rate. No GStreamer in here.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "client/frame_source.h"

namespace zep3d::gst {

// The header words the element uses.
struct FrameHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fpsCentis = 0;  // frame rate times 100
    uint32_t dropped = 0;    // frames the board dropped since the last header
};

enum class Outcome {
    kOk,
    kCancelled,  // the session was cancelled: flushing, not an error
    kBadFrame,   // a frame to drop with a warning (zero-size header, wrong length)
    kFailed,     // the board failed: an error
};

class FrameStream {
public:
    explicit FrameStream(client::BoardSession& session);

    // Bounds each wait and each call; zero waits for ever.
    void SetTimeout(std::chrono::seconds timeout);

    // Waits until the board sees a camera picture, then starts the stream over the whole
    // picture.
    Outcome Start(std::string& message);
    // Stops the stream and fetches the frames the board still holds (at most a few), so that
    // the board is left idle. Calls are bounded even with no time-out: a stop never hangs.
    void Stop();

    // Polls until the board reports a frame ready.
    Outcome WaitForFrame(std::string& message);
    // The ready frame's header. A zero size means the stream is out of step: the bus is reset
    // and the parameters cleared, and kBadFrame returned.
    Outcome ReadHeader(FrameHeader& header, std::string& message);
    // Reads the frame into `data`, exactly `request` bytes (the frame rounded up to 64). A read
    // that fails or brings another length resets the port, so that no rest of the frame is read
    // as the next one.
    Outcome ReadFrame(uint8_t* data, uint32_t request, std::string& message);

private:
    Outcome Failed(const char* what, const client::SourceStep& step, std::string& message) const;

    client::BoardSession& session_;
    client::FrameSource source_;
    std::chrono::seconds timeout_{0};
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> lastReady_;  // when the last frame was ready
    std::chrono::duration<double> interval_{0};   // from the last header's rate
};

// Largest frame rate (times 100) taken from a header; above it the rate counts as unknown.
inline constexpr uint32_t kMaxFpsCentis = 100000;

// Bytes of a frame of two bytes per pixel, and the request: that rounded up to 64.
inline uint64_t FrameBytes(uint32_t width, uint32_t height) {
    return client::FrameBytes(width, height);
}
inline uint64_t RequestBytes(uint32_t width, uint32_t height) {
    return client::FrameRequest(client::FrameBytes(width, height));
}

}  // namespace zep3d::gst
