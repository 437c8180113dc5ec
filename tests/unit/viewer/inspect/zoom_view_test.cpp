// SPDX-License-Identifier: LGPL-2.1-or-later
// The zoom geometry: the pixel under the pointer, the factor and panning kept inside the
// picture, and the zoomed drawing.
#include "viewer/inspect/zoom_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace zep3d::viewer::inspect {
namespace {

TEST(ZoomViewTest, PixelUnderThePointerAtEachFactor) {
    ZoomView view;
    view.SetPane(100, 80);
    view.SetPicture(640, 480);
    // From the top-left origin, then after a factor change that keeps the centre.
    EXPECT_EQ(view.PixelAt(0, 0), (PicturePosition{1, 1}));
    EXPECT_EQ(view.PixelAt(99, 79), (PicturePosition{100, 80}));
    EXPECT_FALSE(view.PixelAt(100, 0));
    EXPECT_FALSE(view.PixelAt(-1, 5));
    view.SetFactor(4);  // centre pixel (50, 40) stays: origin (50 - 12, 40 - 10)
    EXPECT_EQ(view.OriginX(), 38);
    EXPECT_EQ(view.OriginY(), 30);
    EXPECT_EQ(view.PixelAt(50, 40), (PicturePosition{51, 41}));
    EXPECT_EQ(view.PixelAt(3, 3), (PicturePosition{39, 31}));
    view.SetFactor(3);  // not offered: nothing changes
    EXPECT_EQ(view.Factor(), 4);
}

TEST(ZoomViewTest, PanningStaysInsideThePicture) {
    ZoomView view;
    view.SetPane(100, 80);
    view.SetPicture(640, 480);
    view.SetFactor(2);
    view.Pan(-1, -1);
    EXPECT_EQ(view.OriginX(), 0);
    EXPECT_EQ(view.OriginY(), 0);
    view.Pan(1, 1);  // half the visible 50 x 40
    EXPECT_EQ(view.OriginX(), 25);
    EXPECT_EQ(view.OriginY(), 20);
    for (int i = 0; i < 100; ++i) view.Pan(1, 1);
    EXPECT_EQ(view.OriginX(), 640 - 50);
    EXPECT_EQ(view.OriginY(), 480 - 40);
    EXPECT_EQ(view.PixelAt(99, 79), (PicturePosition{640, 480}));
    view.SetPicture(20, 10);  // a smaller picture: back to the corner, the rest is empty
    EXPECT_EQ(view.OriginX(), 0);
    EXPECT_FALSE(view.PixelAt(40, 0));
}

TEST(ZoomViewTest, RendersBlocksTopRowFirstAndEmptyBeyondThePicture) {
    // 2 x 2 picture, bottom-up: bottom row values 1, 2; top row values 3, 4.
    const std::vector<std::uint8_t> source = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    ZoomView view;
    view.SetPane(5, 4);
    view.SetPicture(2, 2);
    view.SetFactor(2);
    std::vector<std::uint8_t> pane(5 * 4 * 3, 0xEE);
    view.Render(picture::ConstBgrPicture::Tight(source.data(), source.size(), 2, 2),
                picture::BgrPicture::Tight(pane.data(), pane.size(), 5, 4), 9);
    auto at = [&](int x, int yFromTop) { return pane[((3 - yFromTop) * 5 + x) * 3]; };
    const int expected[4][5] = {{3, 3, 4, 4, 9}, {3, 3, 4, 4, 9}, {1, 1, 2, 2, 9}, {1, 1, 2, 2, 9}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(at(x, y), expected[y][x]) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace zep3d::viewer::inspect
