// SPDX-License-Identifier: LGPL-2.1-or-later
// The histogram of a display picture: luma or one colour, the clipped shares and its drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "picture/picture_views.h"

namespace zep3d::viewer::inspect {

enum class HistogramChannel { kLuma, kRed, kGreen, kBlue };

struct Histogram {
    std::array<std::uint64_t, 256> counts{};
    std::uint64_t total = 0;

    // The share of pixels at `value`, 0 to 1; 0 for an empty histogram.
    double ShareAt(int value) const;
};

// Counts every pixel of the picture. Luma is BT.601's weighting of the shown colours,
// (77 R + 150 G + 29 B + 128) / 256, so that black is 0 and white 255. An incomplete picture
// gives an empty histogram.
Histogram ComputeHistogram(const picture::ConstBgrPicture& picture, HistogramChannel channel);

// Draws the histogram into the picture (bottom-up, blue first): one column per value scaled
// over the width, bar heights relative to the highest count, the channel's colour on black.
void DrawHistogram(const Histogram& histogram, HistogramChannel channel,
                   const picture::BgrPicture& destination);

// "0: 12.34 %   255: 0.50 %", the clipped shares at both ends.
std::string FormatClipping(const Histogram& histogram);

}  // namespace zep3d::viewer::inspect
