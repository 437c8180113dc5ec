// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing frames as PNG, BMP or raw files.
#include "image_files.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "errors.h"
#include "output.h"
#include "picture/bitmap_file.h"
#include "picture/colour_conversion.h"
#include "picture/png_file.h"

namespace zep3d::tool {
namespace {

// Turns one packed frame into a file and maps file extensions and picture type names to codes.
// FormatOfPath picks the format and WriteFrame acts on it: raw bytes go straight to
// WriteBytesAtomically, while BMP and PNG first pass through ConvertToBgr, whose 24-bit picture
// serves both writers. Extensions and type names are compared in lower case, so .PNG and UYVY
// match too. A bad extension or a failed save throws, but an unknown type name comes back as
// nullopt for the caller to report.
std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The display picture of a frame: 24-bit, blue first, bottom-up, as the viewer converts it.
std::vector<uint8_t> ConvertToBgr(std::span<const uint8_t> frame, int width, int height,
                                  int32_t pictureType, zep3d::picture::BgrPicture& picture) {
    // Widening before the multiplication keeps large sizes from overflowing int; 1920 x 1080 needs
    // 6220800 bytes.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                3);
    picture = zep3d::picture::BgrPicture::Tight(pixels.data(), pixels.size(), width, height);
    zep3d::picture::ConvertFrameToBgr(
        zep3d::picture::DisplayEffects{}, picture,
        zep3d::picture::PackedFrame::Tight(frame.data(), frame.size(), width, height), pictureType);
    // picture was set up over this vector's memory. Returning the vector does not move its buffer,
    // so picture stays usable for as long as the caller keeps the result.
    return pixels;
}

}  // namespace

ImageFormat FormatOfPath(const std::filesystem::path& path) {
    // The extension includes the dot and is the last one only: "a.b.PNG" gives ".png", while a
    // file named just ".png" has none and is refused.
    const std::string extension = LowerCase(path.extension().string());
    if (extension == ".png") return ImageFormat::kPng;
    if (extension == ".bmp") return ImageFormat::kBmp;
    if (extension == ".raw" || extension == ".yuv") return ImageFormat::kRaw;
    throw UsageError("cannot tell the format of '" + path.filename().string().substr(0, 64) +
                     "': use .png, .bmp, or .raw/.yuv for the frame's bytes");
}

std::optional<int32_t> PictureTypeOfName(std::string_view name) {
    const std::string lower = LowerCase(std::string(name));
    if (lower == "uyvy") return ZEP3D_PICTURE_UYVY;
    if (lower == "uyvy-16") return ZEP3D_PICTURE_UYVY16;
    if (lower == "yuy2") return ZEP3D_PICTURE_YUY2;
    if (lower == "yuy2-16") return ZEP3D_PICTURE_YUY216;
    return std::nullopt;
}

const char* PictureTypeName(int32_t pictureType) {
    switch (pictureType) {
        case ZEP3D_PICTURE_UYVY16:
            return "UYVY-16";
        case ZEP3D_PICTURE_YUY2:
            return "YUY2";
        case ZEP3D_PICTURE_YUY216:
            return "YUY2-16";
        default:
            return "UYVY";
    }
}

void WriteFrame(const std::filesystem::path& path, ImageFormat format,
                std::span<const uint8_t> frame, int width, int height, int32_t pictureType) {
    if (format == ImageFormat::kRaw) {
        WriteBytesAtomically(path, frame);
        return;
    }
    zep3d::picture::BgrPicture picture;
    // pixels is not used by name again, but must live until the picture is saved.
    const std::vector<uint8_t> pixels = ConvertToBgr(frame, width, height, pictureType, picture);
    // The picture library's writers make their own temporary file and rename it.
    if (format == ImageFormat::kBmp) {
        if (!zep3d::picture::SaveBitmap(path.string(), zep3d::picture::AsConst(picture))) {
            throw Failure("writing " + path.string() + ": the bitmap could not be written");
        }
        return;
    }
    if (!zep3d::picture::SavePng(path.string(), zep3d::picture::AsConst(picture))) {
        throw Failure("writing " + path.string() + ": the PNG file could not be written");
    }
}

}  // namespace zep3d::tool
