// Reading the monitor stream.
#include "frame_stream.h"

#include <chrono>
#include <thread>

#include "errors.h"

namespace zep3d::tool {
namespace {

// The frame state of a board with a frame waiting.
constexpr uint32_t kFrameReady = 2;
// Frames are read in multiples of 64 bytes.
constexpr uint64_t kRequestGranule = 64;
// The largest picture a board sends: 4096 lines of 4096 pixels.
constexpr uint32_t kLargestSide = 4096;
// Between two looks at the frame state; well below a frame time at any rate a board streams.
constexpr std::chrono::milliseconds kPollPause{1};
constexpr std::chrono::milliseconds kPicturePause{100};
// Frames the board may still hold after the stop.
constexpr int kLargestDrain = 4;

}  // namespace

FrameStream::FrameStream(Session& session) : session_(session) {
    const client::Library& lib = session_.lib();
    const auto deadline = session_.timeout()
                              ? std::chrono::steady_clock::now() + *session_.timeout()
                              : std::chrono::steady_clock::time_point::max();
    for (;;) {
        ZEP3D_STATUS status{};
        session_.Check("reading the status of " + session_.name(),
                       [&] { return lib.GetStatus(&status); });
        if (status.OrgSizeW > 0 && status.OrgSizeH > 0) {
            width_ = status.OrgSizeW;
            height_ = status.OrgSizeH;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw Failure(session_.name() + " sees no camera picture (is the camera powered?)");
        }
        if (Interrupted()) throw Interruption("waiting for a camera picture: interrupted");
        std::this_thread::sleep_for(kPicturePause);
    }
    const ZEP3D_MON_PARAM window{0, 0, width_, height_};
    session_.Check("starting the stream of " + session_.name(),
                   [&] { return lib.MonStart(&window); });
    running_ = true;
}

FrameStream::~FrameStream() {
    if (!running_) return;
    try {
        // Its result is not reported: the command has failed already. After Ctrl-C the call is
        // not made at all and the next start restarts the stream.
        (void)session_.Watched([&] { return session_.lib().MonStop(); });
    } catch (const std::exception&) {
    }
}

void FrameStream::WaitForFrame(uint64_t number) {
    const client::Library& lib = session_.lib();
    const auto deadline = session_.timeout()
                              ? std::chrono::steady_clock::now() + *session_.timeout()
                              : std::chrono::steady_clock::time_point::max();
    for (;;) {
        uint32_t state = 0;
        session_.Check("waiting for frame " + std::to_string(number) + " of " + session_.name(),
                       [&] { return lib.GetStatus2(&state); });
        if (state == kFrameReady) return;
        if (std::chrono::steady_clock::now() >= deadline) {
            throw Failure("waiting for frame " + std::to_string(number) + " of " + session_.name() +
                          ": no frame within the time-out");
        }
        if (Interrupted()) throw Interruption("waiting for a frame: interrupted");
        std::this_thread::sleep_for(kPollPause);
    }
}

void FrameStream::Next(Frame& frame, uint64_t number) {
    const client::Library& lib = session_.lib();
    const std::string what = "frame " + std::to_string(number) + " of " + session_.name();
    WaitForFrame(number);
    ZEP3D_FRAME_HEADER header{};
    session_.Check("reading the header of " + what, [&] { return lib.MonGetHeader(&header); });
    if (header.MonSizeW == 0 || header.MonSizeH == 0 || header.MonSizeW > kLargestSide ||
        header.MonSizeH > kLargestSide) {
        // A board out of step: the port reset brings it back for the next program.
        (void)session_.Watched([&] { return lib.BusReset(); });
        throw Failure("reading the header of " + what + ": impossible frame size " +
                      std::to_string(header.MonSizeW) + " x " + std::to_string(header.MonSizeH));
    }
    frame.width = header.MonSizeW;
    frame.height = header.MonSizeH;
    frame.frameRate100 = header.FrameRate100;
    frame.dropped = header.Dropped;
    const uint64_t request =
        (frame.length() + kRequestGranule - 1) / kRequestGranule * kRequestGranule;
    frame.bytes.resize(request);
    uint32_t got = 0;
    const uint32_t result = session_.Watched([&] {
        return lib.MonGetFrame(frame.bytes.data(), static_cast<uint32_t>(request), &got);
    });
    if (result != ZEP3D_OK || got != request) {
        // Bytes of this frame may still wait in the data pipe and would be read as the start of
        // the next one: the port reset clears them.
        (void)session_.Watched([&] { return lib.BusReset(); });
    }
    if (result != ZEP3D_OK) session_.Fail("reading " + what, result);
    if (got != request) {
        throw Failure("reading " + what + ": " + std::to_string(got) + " of " +
                      std::to_string(request) + " bytes arrived");
    }
}

void FrameStream::Stop() {
    if (!running_) return;
    const client::Library& lib = session_.lib();
    running_ = false;
    session_.Check("stopping the stream of " + session_.name(), [&] { return lib.MonStop(); });
    // Frames the board still holds are fetched and dropped, so the next program starts clean.
    Frame spare;
    for (int i = 0; i < kLargestDrain; ++i) {
        uint32_t state = 0;
        if (session_.Watched([&] { return lib.GetStatus2(&state); }) != ZEP3D_OK ||
            state != kFrameReady)
            break;
        ZEP3D_FRAME_HEADER header{};
        if (session_.Watched([&] { return lib.MonGetHeader(&header); }) != ZEP3D_OK) break;
        if (header.MonSizeW == 0 || header.MonSizeH == 0 || header.MonSizeW > kLargestSide ||
            header.MonSizeH > kLargestSide) {
            break;
        }
        spare.width = header.MonSizeW;
        spare.height = header.MonSizeH;
        spare.bytes.resize((spare.length() + kRequestGranule - 1) / kRequestGranule *
                           kRequestGranule);
        uint32_t got = 0;
        if (session_.Watched([&] {
                return lib.MonGetFrame(spare.bytes.data(),
                                       static_cast<uint32_t>(spare.bytes.size()), &got);
            }) != ZEP3D_OK ||
            got != spare.bytes.size()) {
            (void)session_.Watched([&] { return lib.BusReset(); });  // clears the frame's rest
            break;
        }
    }
}

}  // namespace zep3d::tool
