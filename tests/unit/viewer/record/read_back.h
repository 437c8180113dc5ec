// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading a recording back as a player would: GStreamer's discoverer for the stream's size and
// length, its Matroska demuxer for the frames.
#pragma once

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zep3d::viewer::record::test {

// Reads a finished recording in two passes that fill one ReadBack: the discoverer gives the length
// and the picture size, then a demuxing pipeline counts the buffers and keeps the bytes of the
// first. The second pass is skipped when the first has set the error, so callers check that it is
// empty before they use the other fields. The demuxing pass decodes nothing: firstFrame holds the
// bytes as the container stores them.
struct ReadBack {
    std::string error;  // empty when the file was read
    int width = 0;
    int height = 0;
    double seconds = 0.0;
    std::uint64_t frames = 0;
    std::vector<std::uint8_t> firstFrame;
};

// Called on the pipeline's streaming thread. The buffer is only lent for the call, so the first
// one is copied out.
inline void CountFrame(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
    auto* back = static_cast<ReadBack*>(data);
    if (back->frames++ == 0) {
        back->firstFrame.resize(gst_buffer_get_size(buffer));
        gst_buffer_extract(buffer, 0, back->firstFrame.data(), back->firstFrame.size());
    }
}

inline void Discover(const std::filesystem::path& path, ReadBack& back) {
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(30 * GST_SECOND, &error);
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
    if (info == nullptr || error != nullptr) {
        back.error = error != nullptr ? error->message : "not discovered";
    } else {
        // The duration is in nanoseconds: 60000000000 gives 60.0.
        back.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GList* videos = gst_discoverer_info_get_video_streams(info);
        // A file without a video stream is no error here; width and height stay 0.
        if (videos != nullptr) {
            auto* video = static_cast<GstDiscovererVideoInfo*>(videos->data);
            back.width = static_cast<int>(gst_discoverer_video_info_get_width(video));
            back.height = static_cast<int>(gst_discoverer_video_info_get_height(video));
        }
        gst_discoverer_stream_info_list_free(videos);
        gst_object_unref(info);
    }
    g_clear_error(&error);
    g_free(uri);
    gst_object_unref(discoverer);
}

inline void Demux(const std::filesystem::path& path, ReadBack& back) {
    // With sync=false the frames run through at full speed instead of at their timestamps.
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=file ! matroskademux ! fakesink name=sink signal-handoffs=true sync=false",
        nullptr);
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    // Set as a property and not written into the pipeline text, so blanks or quotes in the path
    // need no escaping.
    g_object_set(file, "location", path.c_str(), nullptr);
    gst_object_unref(file);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(CountFrame), &back);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // No message at all means that the 60 seconds ran out.
    if (end == nullptr || GST_MESSAGE_TYPE(end) == GST_MESSAGE_ERROR) {
        back.error = "the demuxer did not reach the end";
    }
    if (end != nullptr) gst_message_unref(end);
    gst_object_unref(bus);
    // Stopping ends the streaming thread, so nothing writes to the result after this.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

inline ReadBack ReadRecording(const std::filesystem::path& path) {
    gst_init(nullptr, nullptr);
    ReadBack back;
    Discover(path, back);
    if (back.error.empty()) {
        Demux(path, back);
    }
    return back;
}

}  // namespace zep3d::viewer::record::test
