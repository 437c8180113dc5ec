// SPDX-License-Identifier: LGPL-2.1-or-later
// Frames of any shape, stride, buffer size, picture type and effect settings: the conversion and
// the pixel picker stay inside their buffers, and every kernel agrees with the portable one,
// with the display effects on or off.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "picture/colour_conversion.h"

namespace {

struct Shape {
    std::uint8_t width, height, strideExtra, sizeCut, flags;
    std::int8_t type;
    std::int16_t step, binariseThreshold, levelThreshold;  // reaching beyond 0..255 both ways
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zep3d::picture;
    Shape shape;
    if (size < sizeof shape) return 0;
    std::memcpy(&shape, data, sizeof shape);
    data += sizeof shape;
    size -= sizeof shape;

    const int width = shape.width % 80;
    const int height = shape.height % 16;
    const std::size_t stride = 2 * static_cast<std::size_t>(width) + shape.strideExtra % 8;
    const std::size_t wanted = stride * height;
    const std::size_t sourceSize = wanted > shape.sizeCut ? wanted - shape.sizeCut : 0;
    // Exactly sized heap blocks, so that any access past them is caught.
    auto source = std::make_unique<std::uint8_t[]>(sourceSize);
    for (std::size_t i = 0; i < sourceSize; ++i) source[i] = size ? data[i % size] : 0;
    const std::size_t pictureSize = 3 * static_cast<std::size_t>(width) * height;
    auto reference = std::make_unique<std::uint8_t[]>(pictureSize);
    auto other = std::make_unique<std::uint8_t[]>(pictureSize);

    DisplayEffects effects;
    effects.binariseOn = shape.flags & 1;
    effects.levelOn = shape.flags & 2;
    effects.levelStep = shape.step;
    effects.binariseThreshold = shape.binariseThreshold;
    effects.levelThreshold = shape.levelThreshold;
    const PackedFrame frame{source.get(), sourceSize, width, height, stride};
    ConvertFrameToBgr(effects, BgrPicture::Tight(reference.get(), pictureSize, width, height),
                      frame, shape.type, ConversionKernel::kScalar);
    for (ConversionKernel kernel : kAllConversionKernels) {
        if (!KernelSupported(kernel)) continue;
        std::memset(other.get(), 0, pictureSize);
        ConvertFrameToBgr(effects, BgrPicture::Tight(other.get(), pictureSize, width, height),
                          frame, shape.type, kernel);
        if (std::memcmp(reference.get(), other.get(), pictureSize) != 0) __builtin_trap();
    }
    const auto picture = ConstBgrPicture::Tight(reference.get(), pictureSize, width, height);
    for (int x = -1; x <= width + 1; x += 1 + width / 4) {
        GetPixelColor(picture, x, height / 2);
    }
    return 0;
}
