// SPDX-License-Identifier: LGPL-2.1-or-later
// A picture control whose face the program paints: an off-screen bitmap stretched into it.
#pragma once

#include <memory>

#include "picture/picture_views.h"
#include "viewer/platform/geometry.h"

class CDialog;

namespace zep3d::viewer::ui {

// Takes over the painting of a picture control of a dialog (the window system's subclassing).
// Pictures are stretched, nearest pixel and without keeping the aspect ratio, into an off-screen
// bitmap as large as the control's client area when the bitmap was made; the control repaints
// from that bitmap, or with the background colour while there is none. User-interface thread
// only; the dialog must outlive the surface's attachment.
class PaneSurface {
public:
    explicit PaneSurface(Rgb background);
    ~PaneSurface();
    PaneSurface(const PaneSurface&) = delete;
    PaneSurface& operator=(const PaneSurface&) = delete;

    // Takes over control `id` of `dialog`; false when there is no such control.
    bool Attach(CDialog& dialog, int id);
    // The control's client area now (inside its border); 0 x 0 when not attached.
    Size ClientSize() const;
    // Stretches a bottom-up 24-bit BGR picture over the whole off-screen bitmap (made at the
    // client size first when there is none) and has the control repainted. The rows are read in
    // place. false: not attached, no client area, no memory, or an incomplete picture.
    bool StretchPicture(const picture::ConstBgrPicture& picture);
    // Forgets the off-screen bitmap; the control is not repainted.
    void DropBitmap();
    // The off-screen bitmap's pixels; null before the first picture after a DropBitmap.
    PixelImage BitmapPixels() const;
    // Pictures drawn since the surface was made (for rate measurements).
    long long DrawCount() const;

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

}  // namespace zep3d::viewer::ui
