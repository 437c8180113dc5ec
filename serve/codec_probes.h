// SPDX-License-Identifier: LGPL-2.1-or-later
// The probes a media's pipeline gets for its codec: h264 a key frame every second, jpeg its
// frames fitted to what RTP/JPEG can carry.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "serve/options.h"
#include "serve/output.h"

namespace zep3d::serve {

// Adds `codec`'s probes to board `board`'s pipeline `bin`, whose elements are named as its
// launch line names them. What they report goes to `output`, which outlives the pipeline.
void AttachCodecProbes(GstElement* bin, uint32_t board, Codec codec, const Output& output);

}  // namespace zep3d::serve
