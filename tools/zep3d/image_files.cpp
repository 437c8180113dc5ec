// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing frames as PNG, BMP or raw files.
#include "image_files.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <string>
#include <vector>

#include "errors.h"
#include "output.h"
#include "picture/bitmap_file.h"
#include "picture/colour_conversion.h"

namespace zep3d::tool {
namespace {

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The display picture of a frame: 24-bit, blue first, bottom-up, as the viewer converts it.
std::vector<uint8_t> ConvertToBgr(std::span<const uint8_t> frame, int width, int height,
                                  int32_t pictureType, zep3d::picture::BgrPicture& picture) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                3);
    picture = zep3d::picture::BgrPicture::Tight(pixels.data(), pixels.size(), width, height);
    zep3d::picture::ConvertFrameToBgr(
        zep3d::picture::DisplayEffects{}, picture,
        zep3d::picture::PackedFrame::Tight(frame.data(), frame.size(), width, height), pictureType);
    return pixels;
}

// libpng reports errors by a long jump back into this frame, which holds no C++ object.
bool EncodePngRows(std::FILE* file, png_uint_32 width, png_uint_32 height, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Speed over size: a frame of several megapixels is written in a blink, still lossless.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodePng(std::FILE* file, const zep3d::picture::BgrPicture& picture) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        // Bottom-up in memory: the top image row is the last one.
        rows[static_cast<std::size_t>(y)] =
            picture.pixels + static_cast<std::size_t>(picture.height - 1 - y) * picture.stride;
    }
    return EncodePngRows(file, static_cast<png_uint_32>(picture.width),
                         static_cast<png_uint_32>(picture.height), rows.data());
}

}  // namespace

ImageFormat FormatOfPath(const std::filesystem::path& path) {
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
    const std::vector<uint8_t> pixels = ConvertToBgr(frame, width, height, pictureType, picture);
    if (format == ImageFormat::kBmp) {
        // The viewer's writer makes its own temporary file and renames it.
        if (!zep3d::picture::SaveBitmap(path.string(), zep3d::picture::AsConst(picture))) {
            throw Failure("writing " + path.string() + ": the bitmap could not be written");
        }
        return;
    }
    WriteFileAtomically(path, [&](std::FILE* file) { return EncodePng(file, picture); });
}

}  // namespace zep3d::tool
