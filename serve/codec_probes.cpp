// SPDX-License-Identifier: LGPL-2.1-or-later
// The probes a media's pipeline gets for its codec.
#include "serve/codec_probes.h"

#include <gst/video/video.h>

#include <algorithm>
#include <optional>
#include <string>

#include "serve/launch_line.h"

namespace zep3d::serve {
namespace {

// For h264: a key frame at least once a second, whatever the board's rate.
GstPadProbeReturn KeyIntervalFromCaps(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    gint num = 0;
    gint den = 1;
    if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den) &&
        num > 0 && den > 0) {
        const guint interval = std::max<guint>(1, static_cast<guint>(num / den));
        GstElement* encoder = gst_pad_get_parent_element(pad);
        if (encoder != nullptr) {
            g_object_set(encoder, "key-int-max", interval, nullptr);
            gst_object_unref(encoder);
        }
    }
    return GST_PAD_PROBE_OK;
}

// For h264: frames dropped before the encoder (a busy machine) would stretch an interval
// counted in frames, so a key frame is also asked for whenever a second of stream time has
// passed since the last one asked for.
GstPadProbeReturn KeyFrameEverySecond(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& last = *static_cast<GstClockTime*>(data);
    const GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return GST_PAD_PROBE_OK;
    if (GST_CLOCK_TIME_IS_VALID(last) && pts < last + GST_SECOND - 20 * GST_MSECOND) {
        return GST_PAD_PROBE_OK;
    }
    last = pts;
    gst_pad_send_event(pad, gst_video_event_new_downstream_force_key_unit(
                                GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE,
                                TRUE, 0));
    return GST_PAD_PROBE_OK;
}

struct JpegFit {
    const Output* output;
    uint32_t board;
    GstElement* fit;
};

// The frame size the caps of a caps event give, if they give one.
std::optional<Size> FrameSize(GstEvent* capsEvent) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(capsEvent, &caps);
    gint width = 0, height = 0;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (!gst_structure_get_int(structure, "width", &width) ||
        !gst_structure_get_int(structure, "height", &height) || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return Size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

void SetFitCaps(GstElement* fit, Size size) {
    GstCaps* wanted = gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
        static_cast<gint>(size.width), "height", G_TYPE_INT, static_cast<gint>(size.height),
        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(fit, "caps", wanted, nullptr);
    gst_caps_unref(wanted);
}

std::string SizeText(Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// For jpeg: when the board's caps come, sets the size its frames go out at, and says when they
// are scaled down to fit RTP/JPEG.
GstPadProbeReturn FitJpeg(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    const std::optional<Size> board = FrameSize(event);
    if (!board) return GST_PAD_PROBE_OK;
    const auto& fit = *static_cast<const JpegFit*>(data);
    const Size sent = JpegSize(board->width, board->height);
    SetFitCaps(fit.fit, sent);
    if (sent != *board) {
        fit.output->log("board " + std::to_string(fit.board) + ": " + SizeText(*board) +
                        " frames are scaled to " + SizeText(sent) + " for RTP/JPEG");
    }
    return GST_PAD_PROBE_OK;
}

// The pad `pad` of the element the launch line named `element`.
GstPad* PadOf(GstElement* bin, const char* element, const char* pad) {
    GstElement* named = gst_bin_get_by_name(GST_BIN(bin), element);
    GstPad* found = gst_element_get_static_pad(named, pad);
    gst_object_unref(named);
    return found;
}

void AttachKeyFrameProbes(GstElement* bin) {
    GstPad* sink = PadOf(bin, "encoder", "sink");
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, KeyIntervalFromCaps, nullptr,
                      nullptr);
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, KeyFrameEverySecond,
                      new GstClockTime(GST_CLOCK_TIME_NONE),
                      [](gpointer data) { delete static_cast<GstClockTime*>(data); });
    gst_object_unref(sink);
}

void AttachJpegFit(GstElement* bin, uint32_t board, const Output& output) {
    GstPad* pad = PadOf(bin, "source", "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, FitJpeg,
                      new JpegFit{&output, board, gst_bin_get_by_name(GST_BIN(bin), "fit")},
                      [](gpointer data) {
                          auto* fit = static_cast<JpegFit*>(data);
                          gst_object_unref(fit->fit);
                          delete fit;
                      });
    gst_object_unref(pad);
}

}  // namespace

void AttachCodecProbes(GstElement* bin, uint32_t board, Codec codec, const Output& output) {
    if (codec == Codec::kH264) {
        AttachKeyFrameProbes(bin);
    } else if (codec == Codec::kJpeg) {
        AttachJpegFit(bin, board, output);
    }
}

}  // namespace zep3d::serve
