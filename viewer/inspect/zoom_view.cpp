// SPDX-License-Identifier: LGPL-2.1-or-later
// The zoom window's geometry and drawing.
#include "viewer/inspect/zoom_view.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace zep3d::viewer::inspect {

// Tracks which part of a picture a pane shows, maps pane pixels to picture pixels and draws the
// view. Every change of size, factor or origin ends in Clamp, which PixelAt and Render rely on for
// an origin that is not negative. Positions count from the top while both pictures are stored
// bottom row first, so Render flips the row on each side. It takes sizes from its arguments, which
// should therefore match those given to SetPane and SetPicture.
void ZoomView::SetPane(int width, int height) {
    paneWidth_ = std::max(width, 0);
    paneHeight_ = std::max(height, 0);
    Clamp();
}

void ZoomView::SetPicture(int width, int height) {
    pictureWidth_ = std::max(width, 0);
    pictureHeight_ = std::max(height, 0);
    Clamp();
}

void ZoomView::SetFactor(int factor) {
    if (std::find(std::begin(kFactors), std::end(kFactors), factor) == std::end(kFactors)) {
        return;
    }
    // The picture pixel at the pane's centre before and after.
    const int centreX = originX_ + paneWidth_ / 2 / factor_;
    // With a pane 400 high and origin 100, going from factor 1 to 4 keeps picture row 300 in the
    // centre: 100 + 200 before, so the new origin is 300 - 50 = 250. Clamp may still move it near
    // an edge.
    const int centreY = originY_ + paneHeight_ / 2 / factor_;
    factor_ = factor;
    originX_ = centreX - paneWidth_ / 2 / factor_;
    originY_ = centreY - paneHeight_ / 2 / factor_;
    Clamp();
}

void ZoomView::Pan(int stepsRight, int stepsDown) {
    // A pane 100 wide at factor 4 shows 25 pixels and moves by 12. The minimum of 1 keeps a tiny
    // pane movable.
    originX_ += std::clamp(stepsRight, -1, 1) * std::max(1, VisibleWidth() / 2);
    originY_ += std::clamp(stepsDown, -1, 1) * std::max(1, VisibleHeight() / 2);
    Clamp();
}

void ZoomView::Clamp() {
    // Whole pixels only: the last column or row may be cut by the pane's edge.
    originX_ = std::clamp(originX_, 0, std::max(0, pictureWidth_ - paneWidth_ / factor_));
    // A pane 10 high at factor 4 holds 2 whole rows, so a picture of 100 rows allows origins up to
    // 98. The inner max keeps the upper bound from falling below 0, which std::clamp does not
    // allow.
    originY_ = std::clamp(originY_, 0, std::max(0, pictureHeight_ - paneHeight_ / factor_));
}

std::optional<PicturePosition> ZoomView::PixelAt(int paneX, int paneY) const {
    if (paneX < 0 || paneY < 0 || paneX >= paneWidth_ || paneY >= paneHeight_) {
        return std::nullopt;
    }
    const int x = originX_ + paneX / factor_;
    const int y = originY_ + paneY / factor_;
    // Reached where the picture ends before the pane does, to its right or below it.
    if (x >= pictureWidth_ || y >= pictureHeight_) {
        return std::nullopt;
    }
    return PicturePosition{x + 1, y + 1};
}

void ZoomView::Render(const picture::ConstBgrPicture& source,
                      const picture::BgrPicture& destination, unsigned char background) const {
    if (!source.IsComplete() || !destination.IsComplete()) {
        return;
    }
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(destination.width);
    // Pane columns covered by the picture: 100 source columns from origin 98 at factor 4 cover 8,
    // and the rest of the pane gets the background.
    const int visibleColumns =
        std::clamp((source.width - originX_) * factor_, 0, destination.width);
    for (int row = 0; row < destination.height; ++row) {  // row 0: the pane's top
        std::uint8_t* out =
            destination.pixels +
            static_cast<std::size_t>(destination.height - 1 - row) * destination.stride;
        const int y = originY_ + row / factor_;
        if (y >= source.height) {
            std::memset(out, background, rowBytes);
            continue;
        }
        // Rows are drawn from the top down, so the row copied here is already complete, background
        // included. Row 0 never takes this branch, so the copy stays inside the destination.
        if (row % factor_ != 0) {
            // The rows of one block are alike: the row above (the next one up in memory).
            std::memcpy(out, out + destination.stride, rowBytes);
            continue;
        }
        const std::uint8_t* in = source.pixels +
                                 static_cast<std::size_t>(source.height - 1 - y) * source.stride +
                                 3 * static_cast<std::size_t>(originX_);
        if (factor_ == 1) {
            std::memcpy(out, in, 3 * static_cast<std::size_t>(visibleColumns));
        } else {
            for (int column = 0; column < visibleColumns; ++column) {
                const std::uint8_t* pixel = in + 3 * static_cast<std::size_t>(column / factor_);
                std::memcpy(out + 3 * static_cast<std::size_t>(column), pixel, 3);
            }
        }
        std::memset(out + 3 * static_cast<std::size_t>(visibleColumns), background,
                    rowBytes - 3 * static_cast<std::size_t>(visibleColumns));
    }
}

}  // namespace zep3d::viewer::inspect
