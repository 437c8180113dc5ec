// SPDX-License-Identifier: LGPL-2.1-or-later
// Pictures of the simulated camera: the pattern interface and the default moving colour bars.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "boardsim/model/board_config.h"

namespace zep3d::boardsim {

struct Window {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Window&) const = default;
};

// Cuts `requested` to a picture of `width` x `height`.
Window ClipWindow(const Window& requested, uint32_t width, uint32_t height);

struct FrameGeometry {
    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
    Window window;  // already clipped to the picture
    PixelLayout layout = PixelLayout::kUyvy;
    bool operator==(const FrameGeometry&) const = default;
    size_t Bytes() const { return size_t(window.width) * window.height * 2; }
};

// One frame's bytes (packed 4:2:2, window.width x window.height) and the frame index they show.
struct FrameImage {
    std::vector<uint8_t> bytes;
    int64_t index = -1;            // -1: content not yet a frame of this geometry
    std::atomic<int> inFlight{0};  // transfers still sending it
};

// A picture source. Prepare() is called whenever the geometry changes; Render() brings a frame
// buffer (sized by the caller, holding frame `frame.index` or nothing) to frame `index`.
class FramePattern {
public:
    virtual ~FramePattern() = default;
    virtual void Prepare(const FrameGeometry& geometry) = 0;
    virtual void Render(uint64_t index, FrameImage& frame) = 0;
};

// Eight colour bars over a grey ramp, with a box of inverted luma moving across the picture.
// The picture is computed once per geometry; a frame only restores and redraws the box, so the
// work per frame is the box's area, not the frame's.
class ColourBarPattern : public FramePattern {
public:
    void Prepare(const FrameGeometry& geometry) override;
    void Render(uint64_t index, FrameImage& frame) override;

    // The box of frame `index`, in picture coordinates.
    Window BoxAt(uint64_t index) const;

private:
    void CopyBoxFromBase(const Window& box, FrameImage& frame) const;
    void InvertBox(const Window& box, FrameImage& frame) const;
    Window BoxInWindow(const Window& box) const;

    FrameGeometry geometry_;
    std::vector<uint8_t> base_;
};

// Bytes that name their offset in the frame, with no period that the pieces a transfer is
// carried in could share, so a piece lost, repeated or misplaced shows.
inline uint8_t OffsetPatternByte(size_t offset) {
    return uint8_t(offset ^ (offset >> 8) ^ (offset >> 16));
}

class OffsetPattern : public FramePattern {
public:
    void Prepare(const FrameGeometry& geometry) override;
    void Render(uint64_t index, FrameImage& frame) override;

private:
    size_t bytes_ = 0;
};

// The pattern a board's configuration asks for.
std::unique_ptr<FramePattern> MakePattern(PictureKind kind);

}  // namespace zep3d::boardsim
