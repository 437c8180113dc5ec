// SPDX-License-Identifier: LGPL-2.1-or-later
// The bitmap save's file types: BMP (the default) and, where the build has a PNG writer, PNG.
#pragma once

#include <string>

#include "picture/picture_views.h"

namespace zep3d::viewer::inspect {

// The save dialog's filter, "Text|patterns|...|": BMP first, then PNG when the build writes it,
// then all files.
const char* SnapshotFilter();
bool CanSavePng();

// Writes the display picture by the name's extension: ".png" (any case) as PNG when the build
// writes it, anything else as a bitmap. Both write beside the file and rename over it.
bool SaveSnapshot(const std::string& path, const picture::ConstBgrPicture& picture);

}  // namespace zep3d::viewer::inspect
