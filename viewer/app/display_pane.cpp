// SPDX-License-Identifier: LGPL-2.1-or-later
// CDisplay: the display pane.
#include "display_pane.h"

#include <algorithm>
#include <cstdint>

#include "viewer/channel/frame_data.h"

// Hands drawing to the pane surface and keeps the size of the last picture it accepted; a refused
// picture leaves that size as it was, and Reset clears it.
int CDisplay::AttachToControl(int id, CDialog& dialog) {
    return surface_.Attach(dialog, id) ? 1 : 0;
}

void CDisplay::Reset() {
    surface_.DropBitmap();
    pictureSize_ = {};
}

int CDisplay::DrawPicture(const zep3d::picture::ConstBgrPicture& picture) {
    if (!surface_.StretchPicture(picture)) {
        return 0;
    }
    pictureSize_ = {picture.width, picture.height};
    return 1;
}

zep3d::picture::ConstBgrPicture PictureView(const CFrameData& picture) {
    // A negative capacity becomes 0, as the cast to size_t would make it huge; sizes above
    // INT32_MAX are capped so they cannot turn negative.
    return zep3d::picture::ConstBgrPicture::Tight(
        picture.Buffer(), static_cast<size_t>(std::max(picture.Capacity(), 0)),
        static_cast<int>(std::min<uint32_t>(picture.Width(), INT32_MAX)),
        static_cast<int>(std::min<uint32_t>(picture.Height(), INT32_MAX)));
}
