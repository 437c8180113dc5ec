// Icon 128 of the viewer as XPM text, which the window layer turns into a picture.
#pragma once

namespace zepsam::res {

const char* const* MainIconXpm();

}  // namespace zepsam::res
