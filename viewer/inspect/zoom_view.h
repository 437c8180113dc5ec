// SPDX-License-Identifier: LGPL-2.1-or-later
// The zoom window's geometry: which part of the picture a pane shows at 1:1, 2x or 4x, where the
// pointer lies in the picture, and the zoomed drawing.
#pragma once

#include <optional>

#include "picture/picture_views.h"

namespace zep3d::viewer::inspect {

// A position in the picture, counted from 1 at the top-left pixel (as the colour bar counts).
struct PicturePosition {
    int x = 0;
    int y = 0;

    bool operator==(const PicturePosition&) const = default;
};

// The pane shows the picture from `origin` (0-based, top-left) with each picture pixel as a
// factor x factor block. The origin is kept so that the view stays inside the picture; a
// picture smaller than the pane sits at the top-left with the rest of the pane empty.
class ZoomView {
public:
    static constexpr int kFactors[] = {1, 2, 4};

    // The pane's size in pixels; the picture's size (0 x 0 before any picture).
    void SetPane(int width, int height);
    void SetPicture(int width, int height);
    // 1, 2 or 4 (anything else is ignored); the pixel at the pane's centre stays there.
    void SetFactor(int factor);
    int Factor() const { return factor_; }
    // Moves the view by a share of the pane: -1, 0 or 1 in each direction moves by half the
    // pane's width or height.
    void Pan(int stepsRight, int stepsDown);
    int OriginX() const { return originX_; }
    int OriginY() const { return originY_; }

    // The picture pixel under pane pixel (paneX, paneY), or nothing outside the picture.
    std::optional<PicturePosition> PixelAt(int paneX, int paneY) const;

    // Draws the visible part into `destination` (a pane-sized picture, bottom-up, blue first),
    // each picture pixel a factor x factor block; the rest `background` grey. Nothing when
    // either picture is incomplete.
    void Render(const picture::ConstBgrPicture& source, const picture::BgrPicture& destination,
                unsigned char background) const;

private:
    void Clamp();
    int VisibleWidth() const { return (paneWidth_ + factor_ - 1) / factor_; }
    int VisibleHeight() const { return (paneHeight_ + factor_ - 1) / factor_; }

    int paneWidth_ = 0;
    int paneHeight_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    int factor_ = 1;
    int originX_ = 0;
    int originY_ = 0;
};

}  // namespace zep3d::viewer::inspect
