// SPDX-License-Identifier: LGPL-2.1-or-later
// The PNG writer: libpng over the replace-by-rename file write.
#include "png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <new>
#include <vector>

#include "files/replace_file.h"

namespace zep3d::picture {
namespace {

// PNG's own limit on a dimension.
constexpr int kLargestDimension = 0x7FFFFFFF;

void WriteToSink(png_structp png, png_bytep bytes, png_size_t count) {
    const auto* write = static_cast<const files::ByteWriter*>(png_get_io_ptr(png));
    if (!(*write)(bytes, count)) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}  // the file is flushed once, when it is committed

// libpng reports errors by a long jump back into this frame, which holds no C++ object with a
// destructor; the rows are made by the caller.
bool EncodeRows(const files::ByteWriter& write, png_uint_32 width, png_uint_32 height, png_bytepp rows) {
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
    png_set_write_fn(png, const_cast<files::ByteWriter*>(&write), WriteToSink, FlushNothing);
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

}  // namespace

bool SavePng(const std::string& path, const ConstBgrPicture& picture) {
    if (!picture.IsComplete() || picture.width > kLargestDimension ||
        picture.height > kLargestDimension) {
        return false;
    }
    try {
        std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
        for (int y = 0; y < picture.height; ++y) {
            // Bottom-up in memory: the top image row is the last one. libpng only reads them.
            rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(
                picture.pixels + static_cast<std::size_t>(picture.height - 1 - y) * picture.stride);
        }
        return files::ReplaceFileThrough(path, [&](const files::ByteWriter& write) {
            return EncodeRows(write, static_cast<png_uint_32>(picture.width),
                              static_cast<png_uint_32>(picture.height), rows.data());
        }).Ok();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace zep3d::picture
