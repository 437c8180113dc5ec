// SPDX-License-Identifier: LGPL-2.1-or-later
// Recording one board's frames to a Matroska file through GStreamer, off the caller's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zep3d::viewer::record {

enum class RecordingFormat {
    kRaw422,  // the board's packed 4:2:2 bytes as they came, losslessly
    kH264,    // encoded by x264
};

struct RecordingSettings {
    std::string path;  // UTF-8; written as "<path>.part" and renamed when the recording ends
    RecordingFormat format = RecordingFormat::kRaw422;
    int width = 0;
    int height = 0;
    std::int32_t pictureType = 0;  // chooses UYVY or YUY2 byte order
    // Frames waiting for the muxer or encoder take at most this much memory; beyond it a frame
    // is dropped (and counted) rather than making the caller wait.
    std::size_t queueBytes = 64u << 20;
};

// A running recording: appsrc, (videoconvert, x264enc,) matroskamux and filesink. Push copies a
// frame into the pipeline's bounded queue and returns at once; GStreamer's threads mux, encode
// and write. One thread calls Push and Finish; the counters may be read from anywhere.
class FrameRecorder {
public:
    // A started recording, or null with `error` saying why (GStreamer or an element missing,
    // a size that is not even and positive, a file that cannot be made).
    static std::unique_ptr<FrameRecorder> Start(const RecordingSettings& settings,
                                                std::string& error);
    // Ends a recording that was not finished (as Finish with its default bound).
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // Queues one frame of width x height (2 bytes a pixel, `bytes` readable) taken at
    // `timestamp` (the first frame is time 0). false when it was dropped: the queue full, a size
    // other than the recording's, or the recording failed or finished.
    bool Push(const std::uint8_t* frame, int width, int height, std::size_t bytes,
              std::chrono::steady_clock::time_point timestamp);
    // Ends the stream, waits at most `bound` for the file to be completed and moves it to its
    // name. false (with `error`) when the pipeline failed or did not finish in time; the part
    // written so far is left as "<path>.part".
    bool Finish(std::string& error,
                std::chrono::milliseconds bound = std::chrono::milliseconds(10000));
    // Whether the queue has room for one more frame now (a producer that may wait, as a test,
    // waits for it; the viewer never does).
    bool HasRoom() const;
    // A pipeline error seen so far (the disk full, an element failing), or empty.
    std::string PollError();

    std::uint64_t FramesQueued() const { return queued_.load(); }
    std::uint64_t FramesDropped() const { return dropped_.load(); }
    const RecordingSettings& Settings() const { return settings_; }

    struct Pipeline;

private:
    FrameRecorder(RecordingSettings settings, std::unique_ptr<Pipeline> pipeline);

    RecordingSettings settings_;
    std::unique_ptr<Pipeline> pipeline_;
    std::atomic<std::uint64_t> queued_{0};
    std::atomic<std::uint64_t> dropped_{0};
    bool hasFirst_ = false;
    std::chrono::steady_clock::time_point first_{};
    bool finished_ = false;
    std::string error_;
};

}  // namespace zep3d::viewer::record
