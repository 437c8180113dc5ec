// SPDX-License-Identifier: LGPL-2.1-or-later
// The histogram of a display picture.
#include "viewer/inspect/histogram.h"

#include <algorithm>
#include <cstdio>

namespace zep3d::viewer::inspect {
namespace {

// Counts how often each value from 0 to 255 occurs in a picture, for one colour or for luma, then
// draws the counts or prints the shares at both ends. ComputeHistogram passes each row to
// CountRow; drawing and printing work from the resulting Histogram alone. Bars are scaled by the
// highest count, percentages by the total.
constexpr std::uint8_t kGrey = 64;

// The byte offset of the channel in a blue, green, red pixel; luma uses all three.
int ChannelOffset(HistogramChannel channel) {
    switch (channel) {
        case HistogramChannel::kBlue:
            return 0;
        case HistogramChannel::kGreen:
            return 1;
        // Red is the case meant here; CountRow handles luma before it asks for an offset.
        default:
            return 2;
    }
}

// The bytes are in the picture's order, blue first, so {0, 0, 255} is red. Luma gets white.
std::array<std::uint8_t, 3> BarColour(HistogramChannel channel) {
    switch (channel) {
        case HistogramChannel::kRed:
            return {0, 0, 255};
        case HistogramChannel::kGreen:
            return {0, 255, 0};
        case HistogramChannel::kBlue:
            return {255, 0, 0};
        default:
            return {255, 255, 255};
    }
}

void CountRow(const std::uint8_t* row, int width, HistogramChannel channel,
              std::array<std::uint64_t, 256>& counts) {
    if (channel == HistogramChannel::kLuma) {
        for (int x = 0; x < width; ++x, row += 3) {
            // The weights add up to 256 and 128 rounds to nearest, so the index cannot leave the
            // array: white gives (255 × 256 + 128) >> 8 = 255.
            ++counts[(29u * row[0] + 150u * row[1] + 77u * row[2] + 128u) >> 8];
        }
        return;
    }
    const int offset = ChannelOffset(channel);
    for (int x = 0; x < width; ++x, row += 3) {
        ++counts[row[offset]];
    }
}

}  // namespace

double Histogram::ShareAt(int value) const {
    if (total == 0 || value < 0 || value > 255) {
        return 0.0;
    }
    return static_cast<double>(counts[static_cast<std::size_t>(value)]) /
           static_cast<double>(total);
}

Histogram ComputeHistogram(const picture::ConstBgrPicture& picture, HistogramChannel channel) {
    Histogram histogram;
    if (!picture.IsComplete()) {
        return histogram;
    }
    for (int y = 0; y < picture.height; ++y) {
        // Rows start stride bytes apart but only width pixels are counted, which keeps any padding
        // out. The cast widens y before the multiplication.
        CountRow(picture.pixels + static_cast<std::size_t>(y) * picture.stride, picture.width,
                 channel, histogram.counts);
    }
    histogram.total = static_cast<std::uint64_t>(picture.width) * picture.height;
    return histogram;
}

void DrawHistogram(const Histogram& histogram, HistogramChannel channel,
                   const picture::BgrPicture& destination) {
    if (!destination.IsComplete()) {
        return;
    }
    // The floor of 1 avoids a division by zero for an empty histogram, whose bars then all have
    // height 0.
    const std::uint64_t highest = std::max<std::uint64_t>(
        1, *std::max_element(histogram.counts.begin(), histogram.counts.end()));
    const std::array<std::uint8_t, 3> bar = BarColour(channel);
    const int width = destination.width;
    const int height = destination.height;
    for (int x = 0; x < width; ++x) {
        // Maps a column to its value: at width 512, column 300 shows value 150. Since x stays
        // below width, the result never exceeds 255.
        const auto value = static_cast<std::size_t>(static_cast<long long>(x) * 256 / width);
        // Multiplying before dividing keeps the precision: a count of 30 against a highest of 120
        // in 200 rows gives 50. The highest count fills the whole height, while a very small one
        // can round down to no bar.
        const auto barHeight = static_cast<int>(histogram.counts[value] *
                                                static_cast<std::uint64_t>(height) / highest);
        // The two clipping columns stand out in grey where they are empty.
        const bool edge = value == 0 || value == 255;
        for (int y = 0; y < height; ++y) {  // bottom-up: row 0 is the bottom of the window
            std::uint8_t* pixel = destination.pixels +
                                  static_cast<std::size_t>(y) * destination.stride +
                                  3 * static_cast<std::size_t>(x);
            if (y < barHeight) {
                std::copy(bar.begin(), bar.end(), pixel);
            } else {
                std::fill_n(pixel, 3, edge ? kGrey : std::uint8_t{0});
            }
        }
    }
}

std::string FormatClipping(const Histogram& histogram) {
    char text[64];
    // An empty histogram prints 0.00 at both ends, because ShareAt returns 0 instead of dividing
    // by a zero total.
    std::snprintf(text, sizeof text, "0: %.2f %%   255: %.2f %%", 100.0 * histogram.ShareAt(0),
                  100.0 * histogram.ShareAt(255));
    return text;
}

}  // namespace zep3d::viewer::inspect
