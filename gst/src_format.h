// SPDX-License-Identifier: LGPL-2.1-or-later
// What the element sends downstream: the caps of a board's frames (byte order from the picture
// type, size and rate from the frame header, the viewer's full-range BT.601 colorimetry), the
// buffer pool they are read into, and the latency they carry.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>

#include "zep3d.h"

namespace zep3d::gst {

// Codes 3 and 10 are Y0 U Y1 V (YUY2); the others U Y0 V Y1 (UYVY).
GstVideoFormat FormatOfPictureType(int pictureType);

struct FrameFormat {
    GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fpsCentis = 0;  // 0: unknown rate, caps say 0/1
    bool operator==(const FrameFormat&) const = default;
};

// video/x-raw in both byte orders, any size and rate, full-range BT.601.
GstCaps* TemplateCaps();
// The template narrowed to one byte order (before the first frame tells the rest).
GstCaps* CapsOfFormatOnly(GstVideoFormat format);
// Fixed caps of a frame format.
GstCaps* CapsOf(const FrameFormat& frame);

// One frame interval; GST_CLOCK_TIME_NONE when the rate is unknown.
GstClockTime FrameDuration(uint32_t fpsCentis);

// Answers the allocation query with a pool of our own whose buffers hold one frame request
// (the frame rounded up to 64 bytes, as the library reads it), so frames are read straight
// into the buffers that go downstream. Downstream pools are not used: their buffers may carry
// row padding the board's frames do not have.
bool DecideAllocation(GstQuery* query, const FrameFormat& frame);

}  // namespace zep3d::gst
