// SPDX-License-Identifier: LGPL-2.1-or-later
// Row kernels of the conversion, plain and with the display effects, one per instruction set,
// chosen at run time from the processor's features.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zep3d::picture {

struct SampleEffects;

// Byte order of one pixel pair in memory.
enum class PackedOrder {
    kUyvy,  // U, Y0, V, Y1
    kYuy2,  // Y0, U, Y1, V
};

enum class ConversionKernel {
    kScalar,      // portable C++, every processor
    kSse41,       // x86-64 with SSE4.1
    kAvx2,        // x86-64 with AVX2
    kAvx512,      // x86-64 with AVX-512 F and BW
    kAvx512Vbmi,  // x86-64 with AVX-512 F, BW and VBMI (cross-lane byte permutes)
};

// From the slowest kernel to the fastest.
inline constexpr ConversionKernel kAllConversionKernels[] = {
    ConversionKernel::kScalar, ConversionKernel::kSse41, ConversionKernel::kAvx2,
    ConversionKernel::kAvx512, ConversionKernel::kAvx512Vbmi};

// Converts pairs whole pixel pairs: reads 4 × pairs bytes from source, writes 6 × pairs bytes
// (blue, green, red per pixel, left to right) to destination. Bit-identical to StoreBgrPixel.
using RowKernel = void (*)(const std::uint8_t* source, std::uint8_t* destination,
                           std::size_t pairs);

// Converts pairs whole pixel pairs as a RowKernel does, the display effects changing each pair's
// samples first. Bit-identical to ApplyDisplayEffects followed by StoreBgrPixel.
using EffectRowKernel = void (*)(const std::uint8_t* source, std::uint8_t* destination,
                                 std::size_t pairs, const SampleEffects& effects);

const char* KernelName(ConversionKernel kernel);

// True when the kernel is built into this program and the processor and system run it.
bool KernelSupported(ConversionKernel kernel);

// The fastest supported kernel, found once.
ConversionKernel BestKernel();

// The kernel's row functions for the byte order; the scalar ones when the kernel is unsupported.
RowKernel RowKernelFor(ConversionKernel kernel, PackedOrder order);
EffectRowKernel EffectRowKernelFor(ConversionKernel kernel, PackedOrder order);

}  // namespace zep3d::picture
