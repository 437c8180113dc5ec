// SPDX-License-Identifier: LGPL-2.1-or-later
// The conversion kernel for x86-64 processors with AVX-512 F, BW and VBMI (32 pixel pairs per
// step): as the AVX-512 kernel, with the byte interleave done by cross-lane byte permutes.
#include "kernel_entry_points.h"

#ifdef ZEP_X86_KERNELS
// GCC 12 warns about the deliberately undefined vectors inside its own AVX-512 header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace zep3d::picture::kernels::avx512vbmi {

#include "avx512_vector_ops.h"
#include "simd_lane_kernel.h"

// Byte j of the 192 output bytes is channel j % 3 of pixel j / 3: blue and green come from one
// two-table permute, red is merged in under a mask.
struct OutputIndexTables {
    alignas(64) std::uint8_t blueGreen[3][64];
    alignas(64) std::uint8_t red[3][64];
    std::uint64_t redBytes[3];
};

constexpr OutputIndexTables BuildOutputIndexTables() {
    OutputIndexTables tables{};
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 64; ++i) {
            const int out = 64 * part + i;
            const int pixel = out / 3;
            tables.blueGreen[part][i] =
                static_cast<std::uint8_t>(out % 3 == 1 ? 64 + pixel : pixel);
            tables.red[part][i] = static_cast<std::uint8_t>(pixel);
            if (out % 3 == 2) tables.redBytes[part] |= std::uint64_t{1} << i;
        }
    }
    return tables;
}

inline constexpr OutputIndexTables kOutputIndexTables = BuildOutputIndexTables();

struct OutputPermutes {
    Vec blueGreen[3];
    Vec red[3];
    __mmask64 redBytes[3];

    OutputPermutes() {
        for (int part = 0; part < 3; ++part) {
            blueGreen[part] = _mm512_load_si512(kOutputIndexTables.blueGreen[part]);
            red[part] = _mm512_load_si512(kOutputIndexTables.red[part]);
            redBytes[part] = kOutputIndexTables.redBytes[part];
        }
    }
};

struct StorePixels {
    OutputPermutes permutes;

    void operator()(const LaneConstants&, std::uint8_t* destination, const Vec channels[3]) const {
        for (int part = 0; part < 3; ++part) {
            const Vec blueGreen =
                _mm512_permutex2var_epi8(channels[0], permutes.blueGreen[part], channels[1]);
            const Vec pixels = _mm512_mask_permutexvar_epi8(blueGreen, permutes.redBytes[part],
                                                            permutes.red[part], channels[2]);
            _mm512_storeu_si512(destination + 64 * part, pixels);
        }
    }
};

}  // namespace zep3d::picture::kernels::avx512vbmi

namespace zep3d::picture::kernels {

void Avx512VbmiUyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx512vbmi::ConvertPairs<false>(source, destination, pairs, avx512vbmi::StorePixels{},
                                    avx512vbmi::WithoutEffects{});
}

void Avx512VbmiUyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                           const SampleEffects& effects) {
    avx512vbmi::ConvertPairs<false>(source, destination, pairs, avx512vbmi::StorePixels{},
                                    avx512vbmi::WithEffects(effects));
}

void Avx512VbmiYuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx512vbmi::ConvertPairs<true>(source, destination, pairs, avx512vbmi::StorePixels{},
                                   avx512vbmi::WithoutEffects{});
}

void Avx512VbmiYuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                           const SampleEffects& effects) {
    avx512vbmi::ConvertPairs<true>(source, destination, pairs, avx512vbmi::StorePixels{},
                                   avx512vbmi::WithEffects(effects));
}

}  // namespace zep3d::picture::kernels

#endif  // ZEP_X86_KERNELS
