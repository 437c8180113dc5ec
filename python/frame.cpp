// Frames.
#include "python/frame.h"

#include "client/monitor_stream.h"

namespace zep3d::python {

std::size_t Frame::length() const { return client::FrameBytes(width(), height()); }

}  // namespace zep3d::python
