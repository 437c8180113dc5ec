// SPDX-License-Identifier: LGPL-2.1-or-later
// CDisplay: shows the latest picture stretched over a static control of a dialog, without flicker.
#pragma once

#include "picture/picture_views.h"
#include "viewer/platform/pane_surface.h"

class CDialog;
class CFrameData;

// A pane takes over the painting of an existing picture control. Each picture is stretched,
// without keeping its aspect ratio, into an off-screen bitmap as large as the control's client
// area at the first draw; the same bitmap repaints the control until Reset. A pane that never
// drew paints the background colour. User-interface thread only.
class CDisplay final {
public:
    static constexpr zep3d::viewer::ui::Rgb kBackground = zep3d::viewer::ui::MakeRgb(236, 233, 216);

    CDisplay() = default;

    // Takes over control `id` of `dialog`: 1, or 0 when there is no such control (the client
    // size then stays 0 x 0).
    int AttachToControl(int id, CDialog& dialog);
    // Forgets the off-screen bitmap and the picture size; the control is not repainted.
    void Reset();
    // Draws a 24-bit bottom-up BGR picture: 1 if drawn, 0 if not (no client area, or a picture
    // that is empty or whose buffer does not hold its rows). The rows are read in place; the
    // stretch turns them the right way up, so no copy of the picture is made.
    int DrawPicture(const zep3d::picture::ConstBgrPicture& picture);

    // What the pane shows: a copy of the off-screen bitmap (null before the first draw after a
    // Reset).
    zep3d::viewer::ui::PixelImage Offscreen() const { return surface_.BitmapPixels(); }
    zep3d::viewer::ui::Size ClientSize() const { return surface_.ClientSize(); }
    zep3d::viewer::ui::Size PictureSize() const { return pictureSize_; }

private:
    zep3d::viewer::ui::PaneSurface surface_{kBackground};
    zep3d::viewer::ui::Size pictureSize_;
};

// The display picture held by a frame store (3 bytes a pixel, rows not padded) as a picture view.
zep3d::picture::ConstBgrPicture PictureView(const CFrameData& picture);
