// SPDX-License-Identifier: LGPL-2.1-or-later
// A setting file sent to a board as the tool and the Python module send it: the file read whole
// within its bound.
#pragma once

#include <cstddef>
#include <string>

#include "files/bounded_read.h"

namespace zep3d::client {

// A setting file is a few hundred lines; anything this large is not one.
inline constexpr std::size_t kLargestSettingFile = 16 * 1024 * 1024;

// Reads a setting file whole, at most kLargestSettingFile bytes.
files::ReadResult ReadSettingFile(const std::string& path);

}  // namespace zep3d::client
