// SPDX-License-Identifier: LGPL-2.1-or-later
// Icon 128 of the viewer as XPM text, which the window layer turns into a picture.
#pragma once

namespace zep3d::viewer::res {

const char* const* MainIconXpm();

}  // namespace zep3d::viewer::res
