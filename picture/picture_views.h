// SPDX-License-Identifier: LGPL-2.1-or-later
// Caller-owned picture buffers seen by the conversion, the pixel picker and the bitmap writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zep3d::picture {

// A frame of packed YUV 4:2:2 video as a board delivers it: rows top row first, each row at least
// 2 × width bytes, rows stride bytes apart. size is the number of readable bytes at pixels.
struct PackedFrame {
    const std::uint8_t* pixels = nullptr;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;

    // Rows back to back (stride 2 × width), as the frame store holds them.
    static PackedFrame Tight(const std::uint8_t* pixels, std::size_t size, int width, int height) {
        return {pixels, size, width, height, 2 * static_cast<std::size_t>(width > 0 ? width : 0)};
    }
};

// A 24-bit picture, three bytes per pixel in the order blue, green, red, rows bottom-up (the top
// image row is the last row in memory), rows stride bytes apart. size is the number of bytes at
// pixels. The display picture is Tight: stride 3 × width, no padding.
template <typename Byte>
struct BgrPictureOf {
    Byte* pixels = nullptr;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;

    static BgrPictureOf Tight(Byte* pixels, std::size_t size, int width, int height) {
        return {pixels, size, width, height, 3 * static_cast<std::size_t>(width > 0 ? width : 0)};
    }

    // True when width and height are positive, each row holds 3 × width bytes and every row lies
    // inside the buffer.
    bool IsComplete() const {
        if (pixels == nullptr || width <= 0 || height <= 0) return false;
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
        if (stride < rowBytes) return false;
        const std::size_t rows = static_cast<std::size_t>(height);
        return size >= rowBytes && (size - rowBytes) / stride >= rows - 1;
    }
};

using BgrPicture = BgrPictureOf<std::uint8_t>;
using ConstBgrPicture = BgrPictureOf<const std::uint8_t>;

inline ConstBgrPicture AsConst(const BgrPicture& picture) {
    return {picture.pixels, picture.size, picture.width, picture.height, picture.stride};
}

}  // namespace zep3d::picture
