// SPDX-License-Identifier: LGPL-2.1-or-later
// JPEG encoding with libjpeg; its errors come back through a jump, never an exit.
#include "boardsim/model/jpeg_encoder.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace zep3d::boardsim {
namespace {

// Encodes a packed 4:2:2 picture as a JPEG in memory: the samples are spread to three bytes per
// pixel, libjpeg compresses them row by row into a buffer it allocates, and that is copied into
// the result. A fatal libjpeg error jumps back into Compress, and the caller gets an empty
// optional, as for an empty picture or too few bytes. The manager must stay the first member here,
// since OnError casts its address back to the whole struct.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }

// Expands the 4:2:2 samples to one Y, Cb, Cr triple per pixel (what libjpeg takes in).
std::vector<uint8_t> ToYcc(const std::vector<uint8_t>& packed, uint32_t width, uint32_t height,
                           PixelLayout layout) {
    std::vector<uint8_t> ycc(size_t(width) * height * 3);
    bool uyvy = layout == PixelLayout::kUyvy;
    for (size_t row = 0; row < height; ++row) {
        const uint8_t* in = packed.data() + row * width * 2;
        uint8_t* out = ycc.data() + row * width * 3;
        for (size_t col = 0; col < width; ++col) {
            // Byte offset of the pixel pair: columns 4 and 5 both give 8 and so share their
            // chroma.
            size_t pair = (col & ~size_t(1)) * 2;
            uint8_t y = in[col * 2 + (uyvy ? 1 : 0)];
            uint8_t u = in[pair + (uyvy ? 0 : 1)];
            // With an odd width the last pixel has no partner to carry V, so it gets the neutral
            // 128. At width 5, column 4 has pair 8, and 8 + 2 is not below 10.
            uint8_t v = (pair + 2 < size_t(width) * 2) ? in[pair + (uyvy ? 2 : 3)] : 128;
            out[col * 3] = y;
            out[col * 3 + 1] = u;
            out[col * 3 + 2] = v;
        }
    }
    return ycc;
}

// Holds only trivially destructible locals besides libjpeg's, so the jump is safe.
bool Compress(const uint8_t* ycc, uint32_t width, uint32_t height, int quality, unsigned char** out,
              unsigned long* outSize) {
    jpeg_compress_struct info;
    ErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills in the default handler that ends the process.
    error.manager.error_exit = OnError;
    // Armed before jpeg_create_compress, because that call can already fail and jump here.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_YCbCr;
    // The defaults are chosen from the input colour space, so that is set before; the quality
    // comes after, or the defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines moves next_scanline on, which both picks the row and ends the loop.
        JSAMPROW row = const_cast<uint8_t*>(ycc + size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeJpeg(const std::vector<uint8_t>& packed, uint32_t width,
                                               uint32_t height, PixelLayout layout, int quality) {
    // ToYcc reads two bytes per pixel without checking, so short input must stop here.
    if (width == 0 || height == 0 || packed.size() < size_t(width) * height * 2) return {};
    std::vector<uint8_t> ycc = ToYcc(packed, width, height, layout);
    // A null buffer makes jpeg_mem_dest allocate one itself.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = Compress(ycc.data(), width, height, quality, &buffer, &size);
    std::optional<std::vector<uint8_t>> result;
    if (ok && buffer) result.emplace(buffer, buffer + size);
    std::free(buffer);  // jpeg_mem_dest allocates with malloc
    return result;
}

}  // namespace zep3d::boardsim
