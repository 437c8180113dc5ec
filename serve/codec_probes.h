// SPDX-License-Identifier: LGPL-2.1-or-later
// The probes a media's pipeline gets for its codec: the key frames of h264, the size jpeg's
// frames go out at.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "serve/output.h"

namespace zep3d::serve {

struct JpegFit {
    Output* output;
    uint32_t board;
    GstElement* fit;
};

GstPadProbeReturn KeyIntervalFromCaps(GstPad* pad, GstPadProbeInfo* info, gpointer);
GstPadProbeReturn KeyFrameEverySecond(GstPad* pad, GstPadProbeInfo* info, gpointer data);
GstPadProbeReturn FitJpeg(GstPad*, GstPadProbeInfo* info, gpointer data);

}  // namespace zep3d::serve
