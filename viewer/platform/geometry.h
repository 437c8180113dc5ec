// SPDX-License-Identifier: LGPL-2.1-or-later
// Sizes, rectangles and pixel images of the window layer, in pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace zep3d::viewer::ui {

struct Size {
    int width = 0;
    int height = 0;

    bool operator==(const Size&) const = default;
};

// A rectangle in a window's client coordinates; right and bottom lie just outside it.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// 0xRRGGBB, as the colour bar and the picture library write colours.
using Rgb = std::uint32_t;

inline constexpr Rgb MakeRgb(int red, int green, int blue) {
    return static_cast<Rgb>(red) << 16 | static_cast<Rgb>(green) << 8 | static_cast<Rgb>(blue);
}

// A copy of what a pane holds, top row first: for tests and screenshots, never per frame.
struct PixelImage {
    Size size;
    std::vector<Rgb> pixels;  // size.width * size.height

    bool IsNull() const { return pixels.empty(); }
    Rgb Pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * size.width + x]; }
};

}  // namespace zep3d::viewer::ui
