// SPDX-License-Identifier: LGPL-2.1-or-later
// The bitmap save's file types.
#include "viewer/inspect/snapshot_file.h"

#include <algorithm>
#include <cctype>

#include "picture/bitmap_file.h"
#ifdef ZEP_HAVE_PNG
#include "picture/png_file.h"
#endif

namespace zep3d::viewer::inspect {
namespace {

// Picks the picture writer from the path's extension and from whether ZEP_HAVE_PNG was defined for
// the build. The dialog filter and SaveSnapshot depend on the same macro, so PNG is offered just
// when it can be written.
bool HasPngExtension(const std::string& path) {
    constexpr char kExtension[] = ".png";
    constexpr std::size_t kLength = sizeof kExtension - 1;
    // A shorter path would put path.end() - kLength before the start of the string.
    if (path.size() < kLength) {
        return false;
    }
    return std::equal(path.end() - kLength, path.end(), kExtension, [](char a, char b) {
        // std::tolower is undefined for negative values, which non-ASCII path bytes can have as
        // plain char; hence the cast.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

}  // namespace

bool CanSavePng() {
#ifdef ZEP_HAVE_PNG
    return true;
#else
    return false;
#endif
}

const char* SnapshotFilter() {
    if (CanSavePng()) {
        return "BMPファイル (*.bmp)|*.bmp|PNGファイル (*.png)|*.png|全てのファイル (*.*)|*.*|";
    }
    return "BMPファイル (*.bmp)|*.bmp|全てのファイル (*.*)|*.*|";
}

bool SaveSnapshot(const std::string& path, const picture::ConstBgrPicture& picture) {
#ifdef ZEP_HAVE_PNG
    if (HasPngExtension(path)) {
        return picture::SavePng(path, picture);
    }
#else
    (void)HasPngExtension;
#endif
    return picture::SaveBitmap(path, picture);
}

}  // namespace zep3d::viewer::inspect
