// SPDX-License-Identifier: LGPL-2.1-or-later
// Caps, buffer pool and latency of the element.
#include "src_format.h"

#include <algorithm>
#include <numeric>

#include "client/limits.h"
#include "frame_stream.h"

namespace zep3d::gst {
namespace {

// Buffers the pool keeps at least: one being filled, one travelling downstream.
constexpr guint kMinPoolBuffers = 2;

// The viewer converts with full-range BT.601 and knows no transfer function or primaries.
GstVideoColorimetry ViewerColorimetry() {
    GstVideoColorimetry colorimetry{};
    colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
    colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
    colorimetry.transfer = GST_VIDEO_TRANSFER_UNKNOWN;
    colorimetry.primaries = GST_VIDEO_COLOR_PRIMARIES_UNKNOWN;
    return colorimetry;
}

// The formats go into the text as they are: one name, or a list in braces. The width range has no
// step, so an odd width fits these caps although ReadHeader refuses it. The caller owns the
// result.
GstCaps* RangeCaps(const char* formats) {
    const GstVideoColorimetry viewer = ViewerColorimetry();
    gchar* colorimetry = gst_video_colorimetry_to_string(&viewer);
    gchar* text = g_strdup_printf(
        "video/x-raw, format=(string)%s, width=(int)[2, %u], height=(int)[1, %u], "
        "framerate=(fraction)[0/1, 2147483647/1], pixel-aspect-ratio=(fraction)1/1, "
        "interlace-mode=(string)progressive, colorimetry=(string)%s",
        formats, client::kLargestFrameSide, client::kLargestFrameSide, colorimetry);
    GstCaps* caps = gst_caps_from_string(text);
    g_free(text);
    g_free(colorimetry);
    return caps;
}

}  // namespace

// Other codes fall to UYVY, and the 16-bit codes share the format of their 8-bit ones. UNKNOWN is
// not returned, so Negotiate can read it as no frame seen yet.
GstVideoFormat FormatOfPictureType(int pictureType) {
    return pictureType == ZEP3D_PICTURE_YUY2 || pictureType == ZEP3D_PICTURE_YUY216
               ? GST_VIDEO_FORMAT_YUY2
               : GST_VIDEO_FORMAT_UYVY;
}

GstCaps* TemplateCaps() { return RangeCaps("{ UYVY, YUY2 }"); }

GstCaps* CapsOfFormatOnly(GstVideoFormat format) {
    return RangeCaps(gst_video_format_to_string(format));
}

GstCaps* CapsOf(const FrameFormat& frame) {
    GstVideoInfo info;
    gst_video_info_init(&info);
    // Has to come first: it resets the whole info, so a rate or colorimetry set earlier would be
    // lost.
    if (!gst_video_info_set_format(&info, frame.format, frame.width, frame.height)) return nullptr;
    if (frame.fpsCentis > 0) {
        // Reduces the fraction: 1250 and 100 share 50, giving 25/2, while 2997 stays 2997/100.
        const uint32_t divisor = std::gcd(frame.fpsCentis, 100u);
        info.fps_n = static_cast<gint>(frame.fpsCentis / divisor);
        info.fps_d = static_cast<gint>(100 / divisor);
    } else {
        info.fps_n = 0;  // a rate the header does not give: variable
        info.fps_d = 1;
    }
    // Replaces the default GStreamer picks for the format and size, so that these caps agree with
    // the template.
    info.colorimetry = ViewerColorimetry();
    return gst_video_info_to_caps(&info);
}

GstClockTime FrameDuration(uint32_t fpsCentis) {
    if (fpsCentis == 0) return GST_CLOCK_TIME_NONE;
    // 2500 gives 40,000,000 ns; 2997 gives 33,366,700 ns, rounded down.
    return gst_util_uint64_scale(GST_SECOND, 100, fpsCentis);
}

bool DecideAllocation(GstQuery* query, const FrameFormat& frame) {
    GstCaps* caps = nullptr;
    // The caps still belong to the query, so they are not unreffed here.
    gst_query_parse_allocation(query, &caps, nullptr);
    // 100 x 50 pixels are 10000 bytes and the request is 10048. ReadIntoBuffer refuses a smaller
    // buffer and sets the size to 10000 after the read.
    const guint size = static_cast<guint>(RequestBytes(frame.width, frame.height));
    guint minBuffers = kMinPoolBuffers;
    if (gst_query_get_n_allocation_pools(query) > 0) {
        guint downstreamMin = 0;
        gst_query_parse_nth_allocation_pool(query, 0, nullptr, nullptr, &downstreamMin, nullptr);
        minBuffers = std::max(minBuffers, downstreamMin);
    }
    GstBufferPool* pool = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    // No upper bound: a slow consumer makes the board drop frames, never the source block.
    gst_buffer_pool_config_set_params(config, caps, size, minBuffers, 0);
    // Takes over the config even when it fails, so the config is not freed here.
    const bool configured = gst_buffer_pool_set_config(pool, config);
    if (configured) {
        // The base class uses the first pool of the answer, so a pool proposed downstream is
        // replaced rather than followed by this one.
        if (gst_query_get_n_allocation_pools(query) > 0) {
            gst_query_set_nth_allocation_pool(query, 0, pool, size, minBuffers, 0);
        } else {
            gst_query_add_allocation_pool(query, pool, size, minBuffers, 0);
        }
    }
    // The query holds its own reference once the pool is in it.
    gst_object_unref(pool);
    return configured;
}

}  // namespace zep3d::gst
