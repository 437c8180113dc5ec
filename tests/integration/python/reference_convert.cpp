// SPDX-License-Identifier: LGPL-2.1-or-later
// The viewer's picture of a raw frame, for the Python tests to compare with: converts the
// frame's bytes with the picture library as the viewer's panes do (bottom-up BGR) and writes the
// viewer's bitmap.
//   python_reference_convert FRAME.raw WIDTH HEIGHT TYPE BINARISE LEVEL OUT.bmp
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture/bitmap_file.h"
#include "picture/colour_conversion.h"

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s FRAME WIDTH HEIGHT TYPE BINARISE LEVEL OUT\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<uint8_t> frame((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    zep3d::picture::DisplayEffects effects;
    effects.binariseOn = std::atoi(argv[5]) != 0;
    effects.levelOn = std::atoi(argv[6]) != 0;
    std::vector<uint8_t> pixels(3 * static_cast<std::size_t>(width) * height);
    const auto picture =
        zep3d::picture::BgrPicture::Tight(pixels.data(), pixels.size(), width, height);
    zep3d::picture::ConvertFrameToBgr(
        effects, picture,
        zep3d::picture::PackedFrame::Tight(frame.data(), frame.size(), width, height),
        std::atoi(argv[4]));
    return zep3d::picture::SaveBitmap(argv[7], zep3d::picture::AsConst(picture)) ? 0 : 1;
}
