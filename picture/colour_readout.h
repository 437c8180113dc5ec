// SPDX-License-Identifier: LGPL-2.1-or-later
// The colour bar's read-out: where the pointer is in the main view, and the texts it shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zep3d::picture {

// A rectangle in the main dialog's client coordinates: the main view with its border.
struct ViewBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The pointer's position in the view, counted from 1 at the first pixel inside the view's top-left
// corner: (x - left, y - top) when the pointer lies strictly inside the bounds, else nothing.
// The position is not scaled: the view stretches the picture, the inspected pixel is the one at
// the same offset from the picture's corner.
struct ViewPosition {
    int x = 0;
    int y = 0;
};
std::optional<ViewPosition> PositionInView(int x, int y, const ViewBounds& view);

// "x:%d y:%d".
std::string FormatViewPosition(const ViewPosition& position);

// The three bytes of a packed colour, (value / 65536) mod 256, (value / 256) mod 256 and value mod
// 256, each as "%X" or as "%d".
std::array<std::string, 3> FormatColourBytes(std::uint32_t packed, bool hexadecimal);

}  // namespace zep3d::picture
