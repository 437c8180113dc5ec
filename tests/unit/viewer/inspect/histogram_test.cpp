// SPDX-License-Identifier: LGPL-2.1-or-later
// The histogram: counts per channel, the clipped shares, the drawing of the bars.
#include "viewer/inspect/histogram.h"

#include <gtest/gtest.h>

#include <vector>

namespace zep3d::viewer::inspect {
namespace {

// Four pixels (blue, green, red): black, white, pure red, and a grey of 128.
const std::vector<std::uint8_t> kPixels = {0, 0, 0, 255, 255, 255, 0, 0, 255, 128, 128, 128};

picture::ConstBgrPicture FourPixels() {
    return picture::ConstBgrPicture::Tight(kPixels.data(), kPixels.size(), 2, 2);
}

TEST(HistogramTest, CountsAndClippedSharesPerChannel) {
    struct Case {
        HistogramChannel channel;
        double atZero;
        double atFull;
        int redLevel;  // where the pure red pixel falls
    };
    const Case cases[] = {
        {HistogramChannel::kLuma, 0.25, 0.25, 77},  // (77 x 255 + 128) / 256
        {HistogramChannel::kRed, 0.25, 0.50, 255},
        {HistogramChannel::kGreen, 0.50, 0.25, 0},
        {HistogramChannel::kBlue, 0.50, 0.25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.channel));
        const Histogram histogram = ComputeHistogram(FourPixels(), c.channel);
        EXPECT_EQ(histogram.total, 4u);
        EXPECT_DOUBLE_EQ(histogram.ShareAt(0), c.atZero);
        EXPECT_DOUBLE_EQ(histogram.ShareAt(255), c.atFull);
        EXPECT_EQ(histogram.counts[128], 1u);
        EXPECT_GE(histogram.counts[static_cast<std::size_t>(c.redLevel)], 1u);
    }
    EXPECT_EQ(FormatClipping(ComputeHistogram(FourPixels(), HistogramChannel::kRed)),
              "0: 25.00 %   255: 50.00 %");
}

TEST(HistogramTest, IncompletePictureGivesAnEmptyHistogram) {
    const Histogram histogram =
        ComputeHistogram(picture::ConstBgrPicture::Tight(kPixels.data(), kPixels.size() - 1, 2, 2),
                         HistogramChannel::kLuma);
    EXPECT_EQ(histogram.total, 0u);
    EXPECT_EQ(histogram.ShareAt(0), 0.0);
    EXPECT_EQ(FormatClipping(histogram), "0: 0.00 %   255: 0.00 %");
}

TEST(HistogramTest, DrawsBarsRelativeToTheHighestCount) {
    Histogram histogram;
    histogram.counts[0] = 10;
    histogram.counts[255] = 5;
    histogram.total = 15;
    // 256 columns: one per value; 10 rows.
    std::vector<std::uint8_t> pixels(256 * 10 * 3, 7);
    DrawHistogram(histogram, HistogramChannel::kRed,
                  picture::BgrPicture::Tight(pixels.data(), pixels.size(), 256, 10));
    auto at = [&](int x, int rowFromBottom) {
        const std::uint8_t* p = pixels.data() + (rowFromBottom * 256 + x) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 9), (std::vector<int>{0, 0, 255}));     // the full bar reaches the top
    EXPECT_EQ(at(255, 4), (std::vector<int>{0, 0, 255}));   // half height
    EXPECT_EQ(at(255, 5), (std::vector<int>{64, 64, 64}));  // the empty part of a clip column
    EXPECT_EQ(at(100, 0), (std::vector<int>{0, 0, 0}));
}

}  // namespace
}  // namespace zep3d::viewer::inspect
