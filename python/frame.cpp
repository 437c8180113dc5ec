// SPDX-License-Identifier: LGPL-2.1-or-later
// Frames.
#include "python/frame.h"

#include "client/monitor_stream.h"

namespace zep3d::python {

std::size_t Frame::Length() const { return client::FrameBytes(Width(), Height()); }

}  // namespace zep3d::python
