// SPDX-License-Identifier: LGPL-2.1-or-later
// The default test pattern: colour bars, a grey ramp and a moving box of inverted luma.
#include "boardsim/model/frame_pattern.h"

#include <algorithm>
#include <cstring>

namespace zep3d::boardsim {
namespace {

// Clips windows and draws the test pictures as packed 4:2:2 samples. The colour bars are drawn
// once into a base picture by Prepare; each Render then repairs the box left by the buffer's
// previous frame and inverts the luma of the new one. This needs Prepare to run before Render, and
// a frame index that truly tells which box the buffer holds. The offset pattern fills a buffer
// once and afterwards only moves its index on.
struct Yuv {
    uint8_t y, u, v;
};

// BT.601 full range, the conversion the host applies in reverse.
constexpr Yuv ToYuv(int r, int g, int b) {
    // The weights add up to 1000 and the 500 rounds to nearest. Grey leaves both differences at 0,
    // so u = v = 128; pure blue gives y = 29 and u = 128 + 127 = 255.
    int y = (299 * r + 587 * g + 114 * b + 500) / 1000;
    int u = 128 + (564 * (b - y)) / 1000;
    int v = 128 + (713 * (r - y)) / 1000;
    auto clamp = [](int x) { return uint8_t(x < 0 ? 0 : x > 255 ? 255 : x); };
    return {clamp(y), clamp(u), clamp(v)};
}

constexpr Yuv kBars[8] = {ToYuv(255, 255, 255), ToYuv(255, 255, 0), ToYuv(0, 255, 255),
                          ToYuv(0, 255, 0),     ToYuv(255, 0, 255), ToYuv(255, 0, 0),
                          ToYuv(0, 0, 255),     ToYuv(0, 0, 0)};

// Position of a point bouncing between 0 and `range` at `step` per frame.
uint32_t Bounce(uint64_t index, uint32_t step, uint32_t range) {
    if (range == 0) return 0;
    // The path is a loop of twice the range, with its second half folded back. With range 10 and
    // step 3, frame 4 is at 12 and shows as 20 - 12 = 8. A range of 0 has to leave earlier, or
    // this would divide by zero.
    uint64_t p = (index * step) % (2ull * range);
    return uint32_t(p <= range ? p : 2ull * range - p);
}

Yuv PictureSample(uint32_t px, uint32_t py, uint32_t width, uint32_t height) {
    // Bars fill the top three quarters. `px` must be below `width` to keep the index under 8; in a
    // 640-pixel picture, column 80 starts bar 1.
    if (py < height - height / 4) return kBars[size_t(px) * 8 / width];
    // Runs from 0 in the first column to 255 in the last; a picture one pixel wide would otherwise
    // divide by zero.
    uint8_t level = uint8_t(width > 1 ? size_t(px) * 255 / (width - 1) : 0);
    return {level, 128, 128};
}

}  // namespace

Window ClipWindow(const Window& requested, uint32_t width, uint32_t height) {
    Window w;
    w.x = std::min(requested.x, width);
    w.y = std::min(requested.y, height);
    // The origin is limited first, so this subtraction cannot wrap. In a 640-pixel picture, x 600
    // with width 100 keeps 40 pixels, and x 700 becomes 640 with width 0.
    w.width = std::min(requested.width, width - w.x);
    w.height = std::min(requested.height, height - w.y);
    return w;
}

void ColourBarPattern::Prepare(const FrameGeometry& geometry) {
    geometry_ = geometry;
    const Window& w = geometry.window;
    base_.assign(geometry.Bytes(), 0);
    bool uyvy = geometry.layout == PixelLayout::kUyvy;
    for (uint32_t row = 0; row < w.height; ++row) {
        uint8_t* out = base_.data() + size_t(row) * w.width * 2;
        for (uint32_t col = 0; col < w.width; ++col) {
            // Chroma of a pair comes from its left pixel, so bars keep clean edges per pair.
            uint32_t left = col & ~1u;
            Yuv s =
                PictureSample(w.x + col, w.y + row, geometry.pictureWidth, geometry.pictureHeight);
            Yuv c =
                PictureSample(w.x + left, w.y + row, geometry.pictureWidth, geometry.pictureHeight);
            // Even and odd are counted from the window's left edge, so a window starting at an odd
            // picture column still begins with a U sample.
            uint8_t chroma = (col & 1) ? c.v : c.u;
            out[col * 2 + (uyvy ? 0 : 1)] = chroma;
            out[col * 2 + (uyvy ? 1 : 0)] = s.y;
        }
    }
}

Window ColourBarPattern::BoxAt(uint64_t index) const {
    uint32_t bw = std::max<uint32_t>(2, geometry_.pictureWidth / 8);
    uint32_t bh = std::max<uint32_t>(2, geometry_.pictureHeight / 8);
    // The minimum of 2 may exceed a one-pixel picture; without this limit the range passed to
    // Bounce would wrap. A 640 x 480 picture gets an 80 x 60 box that moves 10 across and 5 down
    // per frame.
    bw = std::min(bw, geometry_.pictureWidth);
    bh = std::min(bh, geometry_.pictureHeight);
    uint32_t stepX = std::max<uint32_t>(1, geometry_.pictureWidth / 64);
    uint32_t stepY = std::max<uint32_t>(1, geometry_.pictureHeight / 96);
    return {Bounce(index, stepX, geometry_.pictureWidth - bw),
            Bounce(index, stepY, geometry_.pictureHeight - bh), bw, bh};
}

Window ColourBarPattern::BoxInWindow(const Window& box) const {
    const Window& w = geometry_.window;
    uint32_t x0 = std::max(box.x, w.x), y0 = std::max(box.y, w.y);
    uint32_t x1 = std::min(box.x + box.width, w.x + w.width);
    uint32_t y1 = std::min(box.y + box.height, w.y + w.height);
    // The empty window has height 0, so the row loops of the callers do nothing when the box lies
    // outside.
    if (x0 >= x1 || y0 >= y1) return {};
    return {x0 - w.x, y0 - w.y, x1 - x0, y1 - y0};  // window coordinates
}

void ColourBarPattern::CopyBoxFromBase(const Window& box, FrameImage& frame) const {
    Window b = BoxInWindow(box);
    size_t stride = size_t(geometry_.window.width) * 2;
    for (uint32_t row = b.y; row < b.y + b.height; ++row) {
        size_t offset = row * stride + size_t(b.x) * 2;
        std::memcpy(frame.bytes.data() + offset, base_.data() + offset, size_t(b.width) * 2);
    }
}

void ColourBarPattern::InvertBox(const Window& box, FrameImage& frame) const {
    Window b = BoxInWindow(box);
    size_t stride = size_t(geometry_.window.width) * 2;
    size_t lumaOffset = geometry_.layout == PixelLayout::kUyvy ? 1 : 0;
    for (uint32_t row = b.y; row < b.y + b.height; ++row) {
        size_t offset = row * stride + size_t(b.x) * 2 + lumaOffset;
        for (uint32_t col = 0; col < b.width; ++col, offset += 2) {
            // Inverts the base picture's luma, not the frame's own, so the result does not depend
            // on what the buffer held there.
            frame.bytes[offset] = uint8_t(255 - base_[offset]);
        }
    }
}

void ColourBarPattern::Render(uint64_t index, FrameImage& frame) {
    // The size alone does not show a change of geometry, since two windows can have equal byte
    // counts. The index must be -1 then, to force the full copy.
    if (frame.bytes.size() != base_.size() || frame.index < 0) {
        frame.bytes = base_;
    } else {
        CopyBoxFromBase(BoxAt(uint64_t(frame.index)), frame);
    }
    // Has to follow the repair: the two boxes usually overlap, and repairing later would wipe part
    // of the new one.
    InvertBox(BoxAt(index), frame);
    frame.index = int64_t(index);
}

void OffsetPattern::Prepare(const FrameGeometry& geometry) { bytes_ = geometry.Bytes(); }

void OffsetPattern::Render(uint64_t index, FrameImage& frame) {
    if (frame.index < 0 || frame.bytes.size() != bytes_) {  // the same bytes in every frame
        frame.bytes.resize(bytes_);
        for (size_t i = 0; i < bytes_; ++i) frame.bytes[i] = OffsetPatternByte(i);
    }
    frame.index = int64_t(index);
}

std::unique_ptr<FramePattern> MakePattern(PictureKind kind) {
    if (kind == PictureKind::kOffsets) return std::make_unique<OffsetPattern>();
    return std::make_unique<ColourBarPattern>();
}

}  // namespace zep3d::boardsim
