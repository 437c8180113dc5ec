// SPDX-License-Identifier: LGPL-2.1-or-later
// The bitmap writer: header layout and row padding.
#include "bitmap_file.h"

#include <algorithm>
#include <limits>
#include <new>

#include "files/replace_file.h"

namespace zep3d::picture {
namespace {

// Saves a bottom-up BGR picture by sending a 58-byte header and then the pixel rows through a
// byte-writer callback. SaveBitmap checks the picture and builds the header first, so an unusable
// picture never reaches the file. WriteRows groups padded rows into chunks of at most 256 KiB, or
// a single row when that is longer.
constexpr std::size_t kChunkBytes = 256 * 1024;

// The low byte goes first: 0x1234 with size 2 is stored as 34 12. A size above 4 would shift past
// the value's width.
void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value,
                     int size) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool WriteRows(const files::ByteWriter& write, const ConstBgrPicture& picture, std::size_t fileStride) {
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(picture.width);
    // A 1920-pixel row takes 5760 bytes, so 45 rows fill a chunk and 1080 rows take 24 writes. The
    // stride must not be 0; SaveBitmap does not come here for an empty picture.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, kChunkBytes / fileStride);
    std::vector<std::uint8_t> chunk(rowsPerChunk * fileStride, 0);  // pad bytes stay zero
    const auto rows = static_cast<std::size_t>(picture.height);
    for (std::size_t first = 0; first < rows; first += rowsPerChunk) {
        const std::size_t count = std::min(rowsPerChunk, rows - first);
        for (std::size_t i = 0; i < count; ++i) {
            // Rows are already bottom-up in memory, as the file wants them.
            std::copy_n(picture.pixels + (first + i) * picture.stride, rowBytes,
                        chunk.data() + i * fileStride);
        }
        if (!write(chunk.data(), count * fileStride)) return false;
    }
    return true;
}

}  // namespace

std::size_t BitmapRowStride(int width) {
    // Width 1 gives (3 + 3) / 4 * 4 = 4 and width 2 gives (6 + 3) / 4 * 4 = 8. A negative width
    // counts as 0.
    return (3 * static_cast<std::size_t>(std::max(width, 0)) + 3) / 4 * 4;
}

std::vector<std::uint8_t> BuildBitmapHeader(int width, int height) {
    if (width < 0 || height < 0) return {};
    const std::size_t imageSize = BitmapRowStride(width) * static_cast<std::size_t>(height);
    // Leaving room for the header here keeps the file size below from wrapping in its 32-bit
    // field.
    if (imageSize > std::numeric_limits<std::uint32_t>::max() - kBitmapHeaderBytes) return {};
    std::vector<std::uint8_t> header(kBitmapHeaderBytes, 0);
    header[0] = 'B';
    header[1] = 'M';
    // A 2 × 2 picture has 8-byte rows and 16 image bytes, so a file size of 74. Fields not set,
    // such as the compression code, stay zero, which means uncompressed.
    PutLittleEndian(header, 2, static_cast<std::uint32_t>(kBitmapHeaderBytes + imageSize), 4);
    PutLittleEndian(header, 10, kBitmapHeaderBytes, 4);  // pixel data after the four filler bytes
    PutLittleEndian(header, 14, 40, 4);
    PutLittleEndian(header, 18, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(header, 22, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up
    PutLittleEndian(header, 26, 1, 2);
    PutLittleEndian(header, 28, 24, 2);
    PutLittleEndian(header, 34, static_cast<std::uint32_t>(imageSize), 4);
    PutLittleEndian(header, 38, 1, 4);  // 1 pixel per metre, both directions
    PutLittleEndian(header, 42, 1, 4);
    return header;
}

bool SaveBitmap(const std::string& path, const ConstBgrPicture& picture) {
    const bool empty = picture.width == 0 || picture.height == 0;
    if (!empty && !picture.IsComplete()) return false;
    const std::vector<std::uint8_t> header = BuildBitmapHeader(picture.width, picture.height);
    if (header.empty()) return false;
    // Allocating the row chunk may throw inside the callback; the caller then gets false, as for a
    // failed write.
    try {
        return files::ReplaceFileThrough(path, [&](const files::ByteWriter& write) {
            return write(header.data(), header.size()) &&
                   (empty || WriteRows(write, picture, BitmapRowStride(picture.width)));
        }).Ok();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace zep3d::picture
