// SPDX-License-Identifier: LGPL-2.1-or-later
// The colour bar's read-out.
#include "colour_readout.h"

#include <cstdio>

namespace zep3d::picture {

// Turns a point and a packed colour into read-out texts. PositionInView counts all four edges as
// outside, so with left at 10 an x of 11 gives 1, the smallest position.
std::optional<ViewPosition> PositionInView(int x, int y, const ViewBounds& view) {
    if (x <= view.left || x >= view.right || y <= view.top || y >= view.bottom) {
        return std::nullopt;
    }
    return ViewPosition{x - view.left, y - view.top};
}

std::string FormatViewPosition(const ViewPosition& position) {
    char text[40];
    std::snprintf(text, sizeof text, "x:%d y:%d", position.x, position.y);
    return text;
}

std::array<std::string, 3> FormatColourBytes(std::uint32_t packed, bool hexadecimal) {
    const unsigned bytes[3] = {(packed >> 16) & 0xFFu, (packed >> 8) & 0xFFu, packed & 0xFFu};
    std::array<std::string, 3> texts;
    for (int i = 0; i < 3; ++i) {
        char text[8];
        // Neither format pads: 0x0A0B0C gives A, B, C in hexadecimal and 10, 11, 12 in decimal.
        std::snprintf(text, sizeof text, hexadecimal ? "%X" : "%u", bytes[i]);
        texts[i] = text;
    }
    return texts;
}

}  // namespace zep3d::picture
