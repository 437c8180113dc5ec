// SPDX-License-Identifier: LGPL-2.1-or-later
// The recorder's GStreamer pipeline.
#include "viewer/record/frame_recorder.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "picture/colour_conversion.h"

namespace zep3d::viewer::record {
namespace {

// Appended to the full name, so a.mkv is written as a.mkv.part until Finish renames it.
constexpr char kPartSuffix[] = ".part";

// The elements between appsrc and filesink. The encoder is tuned for a live source: no
// look-ahead, so frames never pile up inside it.
const char* MiddleOf(RecordingFormat format) {
    // 4:2:0 in the constrained baseline profile: every H.264 decoder plays it, GStreamer's
    // openh264 decoder included.
    if (format == RecordingFormat::kH264) {
        // The camera's packed 4:2:2 pixels are converted to I420 first, because the baseline
        // profile has no 4:2:2.
        return "videoconvert ! video/x-raw,format=I420 ! "
               "x264enc speed-preset=ultrafast tune=zerolatency ! "
               "video/x-h264,profile=constrained-baseline ! matroskamux name=mux";
    }
    // Any other format stores the frames unencoded in Matroska.
    return "matroskamux name=mux";
}

const char* FormatName(std::int32_t pictureType) {
    return picture::PackedOrderOf(pictureType) == picture::PackedOrder::kYuy2 ? "YUY2" : "UYVY";
}

// The first error message on the bus, or empty; messages are taken off the bus either way.
std::string TakeBusError(GstBus* bus, GstClockTime wait) {
    // Popping with a filter discards the messages ahead of the error as well. A wait of 0 returns
    // at once.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, wait, static_cast<GstMessageType>(GST_MESSAGE_ERROR));
    if (message == nullptr) {
        return {};
    }
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error != nullptr && error->message != nullptr ? error->message : "error";
    g_clear_error(&error);
    gst_message_unref(message);
    return text;
}

}  // namespace

// Owns one reference to each of the three objects. Any of them may be null, since Start can give
// up half way.
struct FrameRecorder::Pipeline {
    GstElement* pipeline = nullptr;
    GstAppSrc* source = nullptr;
    GstBus* bus = nullptr;

    ~Pipeline() {
        if (pipeline != nullptr) {
            // GStreamer requires an element to be in the NULL state before its last reference
            // goes, so this comes ahead of the unrefs.
            gst_element_set_state(pipeline, GST_STATE_NULL);
        }
        if (source != nullptr) gst_object_unref(source);
        if (bus != nullptr) gst_object_unref(bus);
        if (pipeline != nullptr) gst_object_unref(pipeline);
    }
};

// Builds the pipeline from a text description, sets its properties and starts it. On failure it
// returns null with the reason in error, and the Pipeline holder releases whatever was made.
std::unique_ptr<FrameRecorder> FrameRecorder::Start(const RecordingSettings& settings,
                                                    std::string& error) {
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        error = "GStreamer could not be initialised";
        return nullptr;
    }
    if (settings.path.empty()) {
        error = "no file to record into";
        return nullptr;
    }
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0) {
        // 4:2:2 pixels come in pairs.
        error = "a frame of " + std::to_string(settings.width) + " x " +
                std::to_string(settings.height) + " cannot be recorded";
        return nullptr;
    }
    const std::string description =
        std::string("appsrc name=source ! ") + MiddleOf(settings.format) + " ! filesink name=sink";
    GError* parseError = nullptr;
    auto pipeline = std::make_unique<Pipeline>();
    // The parser can report an error and still return a partial pipeline, so the error is tested
    // and not the pointer.
    pipeline->pipeline = gst_parse_launch(description.c_str(), &parseError);
    if (parseError != nullptr) {
        error = std::string("the recording pipeline cannot be built: ") + parseError->message;
        g_clear_error(&parseError);
        return nullptr;  // a pipeline made all the same goes with its holder
    }
    // Looking up by name and getting the bus both return new references, which ~Pipeline gives
    // back. The sink's is dropped below, as it is needed only to set the location.
    pipeline->source = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(pipeline->pipeline), "source"));
    pipeline->bus = gst_element_get_bus(pipeline->pipeline);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline->pipeline), "sink");
    const std::string part = settings.path + kPartSuffix;
    g_object_set(sink, "location", part.c_str(), nullptr);
    gst_object_unref(sink);

    // A frame rate of 0/1 means variable: the timing comes from the timestamp Push puts on each
    // buffer.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                        FormatName(settings.pictureType), "width", G_TYPE_INT,
                                        settings.width, "height", G_TYPE_INT, settings.height,
                                        "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
    // With block off, a push does not wait when the queue is full, and appsrc still accepts the
    // buffer; HasRoom is what keeps to the limit. The cast matters because g_object_set reads a
    // 64-bit value from its variable arguments.
    g_object_set(pipeline->source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE,
                 "block", FALSE, "max-bytes", static_cast<guint64>(settings.queueBytes), nullptr);
    gst_caps_unref(caps);

    // Only an immediate failure shows here. Errors raised later by the running pipeline are found
    // by PollError or Finish.
    if (gst_element_set_state(pipeline->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        error = TakeBusError(pipeline->bus, 0);
        if (error.empty()) error = "the recording pipeline does not start";
        return nullptr;
    }
    return std::unique_ptr<FrameRecorder>(new FrameRecorder(settings, std::move(pipeline)));
}

FrameRecorder::FrameRecorder(RecordingSettings settings, std::unique_ptr<Pipeline> pipeline)
    : settings_(std::move(settings)), pipeline_(std::move(pipeline)) {}

// A recorder dropped without Finish still completes its file, so destruction can wait for the
// pipeline to drain.
FrameRecorder::~FrameRecorder() {
    if (!finished_) {
        std::string ignored;
        (void)Finish(ignored);
    }
}

// Copies the frame, so the caller may reuse its memory on return. Each refusal counts in dropped_,
// whether for a wrong size, a full queue, a known error or a finished recording.
bool FrameRecorder::Push(const std::uint8_t* frame, int width, int height, std::size_t bytes,
                         std::chrono::steady_clock::time_point timestamp) {
    // Packed 4:2:2 takes two bytes per pixel: 640 x 480 needs 614400. A larger input is accepted,
    // and only this many bytes are copied.
    const std::size_t expected =
        2 * static_cast<std::size_t>(settings_.width) * static_cast<std::size_t>(settings_.height);
    const bool room = HasRoom();
    const bool fits = width == settings_.width && height == settings_.height && bytes >= expected;
    if (finished_ || !error_.empty() || frame == nullptr || !fits || !room) {
        ++dropped_;
        return false;
    }
    // The first accepted frame sets time zero; a frame taken 40 ms later gets a PTS of 40000000
    // ns.
    if (!hasFirst_) {
        hasFirst_ = true;
        first_ = timestamp;
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, expected, nullptr);
    if (buffer == nullptr) {
        ++dropped_;
        return false;
    }
    gst_buffer_fill(buffer, 0, frame, expected);
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(timestamp - first_).count());
    // The buffer belongs to appsrc after this call even when it fails, so it must not be
    // unreferenced here.
    if (gst_app_src_push_buffer(pipeline_->source, buffer) != GST_FLOW_OK) {  // takes the buffer
        ++dropped_;
        return false;
    }
    ++queued_;
    return true;
}

// Asks whether one more whole frame fits. With 614400-byte frames and a queue of 2000000 bytes, a
// third fits (1843200) and a fourth does not.
bool FrameRecorder::HasRoom() const {
    const std::size_t frameBytes =
        2 * static_cast<std::size_t>(settings_.width) * static_cast<std::size_t>(settings_.height);
    return gst_app_src_get_current_level_bytes(pipeline_->source) + frameBytes <=
           settings_.queueBytes;
}

std::string FrameRecorder::PollError() {
    // The first error is kept: it makes Push refuse further frames and Finish leave the file under
    // its part name.
    if (error_.empty() && !finished_) {
        error_ = TakeBusError(pipeline_->bus, 0);
    }
    return error_;
}

// Ends the stream, waits for the pipeline to drain, then gives the file its final name. Later
// calls only repeat the first result.
bool FrameRecorder::Finish(std::string& error, std::chrono::milliseconds bound) {
    if (finished_) {
        error = error_;
        return error_.empty();
    }
    finished_ = true;
    // The end of stream travels behind the queued frames, so the muxer can complete the file
    // before the sink reports it on the bus.
    gst_app_src_end_of_stream(pipeline_->source);
    const auto wait = static_cast<GstClockTime>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(bound).count());
    GstMessage* message = gst_bus_timed_pop_filtered(
        pipeline_->bus, wait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message == nullptr) {
        error_ = "the recording did not finish in time";
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        error_ = gerror != nullptr && gerror->message != nullptr ? gerror->message : "error";
        g_clear_error(&gerror);
    }
    if (message != nullptr) {
        gst_message_unref(message);
    }
    // Must come before the rename, since Windows does not normally let an open file be renamed.
    gst_element_set_state(pipeline_->pipeline, GST_STATE_NULL);  // the file is closed
    // After any error or a timeout the part file stays on disk, and a file already at the target
    // is untouched.
    if (error_.empty()) {
        std::error_code renameError;
        // Going through u8string makes the path read as UTF-8; a plain string would be taken in
        // the system's code page on Windows.
        const std::filesystem::path target(
            std::u8string(settings_.path.begin(), settings_.path.end()));
        std::filesystem::path part = target;
        part += kPartSuffix;
        // An existing file of that name is replaced.
        std::filesystem::rename(part, target, renameError);
        if (renameError) {
            error_ = "the recording cannot take its name: " + renameError.message();
        }
    }
    error = error_;
    return error_.empty();
}

}  // namespace zep3d::viewer::record
