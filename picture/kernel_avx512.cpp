// SPDX-License-Identifier: LGPL-2.1-or-later
// The conversion kernel for x86-64 processors with AVX-512 F and BW (32 pixel pairs per step).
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

namespace zep3d::picture::kernels::avx512 {

#include "avx512_vector_ops.h"

// out[part] holds part `part` of lanes 0..3; memory wants lane 0's three parts, then lane 1's...
// Each stored vector gathers 128-bit pieces of all three: a two-source permute, then the third
// source merged in under a mask.
inline void StoreOutputLanes(std::uint8_t* destination, const Vec out[3]) {
    const Vec first = _mm512_mask_permutexvar_epi64(
        _mm512_permutex2var_epi64(out[0], _mm512_setr_epi64(0, 1, 8, 9, 0, 0, 2, 3), out[1]), 0x30,
        _mm512_setr_epi64(0, 0, 0, 0, 0, 1, 0, 0), out[2]);
    const Vec second = _mm512_mask_permutexvar_epi64(
        _mm512_permutex2var_epi64(out[1], _mm512_setr_epi64(2, 3, 0, 0, 12, 13, 4, 5), out[0]),
        0x0C, _mm512_setr_epi64(0, 0, 2, 3, 0, 0, 0, 0), out[2]);
    const Vec third = _mm512_mask_permutexvar_epi64(
        _mm512_permutex2var_epi64(out[2], _mm512_setr_epi64(4, 5, 14, 15, 0, 0, 6, 7), out[0]),
        0x30, _mm512_setr_epi64(0, 0, 0, 0, 6, 7, 0, 0), out[1]);
    _mm512_storeu_si512(destination, first);
    _mm512_storeu_si512(destination + 64, second);
    _mm512_storeu_si512(destination + 128, third);
}

#include "simd_lane_kernel.h"

struct StorePixels {
    void operator()(const LaneConstants& k, std::uint8_t* destination,
                    const Vec channels[3]) const {
        Vec out[3];
        InterleaveInLanes(k, channels, out);
        StoreOutputLanes(destination, out);
    }
};

}  // namespace zep3d::picture::kernels::avx512

namespace zep3d::picture::kernels {

void Avx512Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx512::ConvertPairs<false>(source, destination, pairs, avx512::StorePixels{},
                                avx512::WithoutEffects{});
}

void Avx512UyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                       const SampleEffects& effects) {
    avx512::ConvertPairs<false>(source, destination, pairs, avx512::StorePixels{},
                                avx512::WithEffects(effects));
}

void Avx512Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx512::ConvertPairs<true>(source, destination, pairs, avx512::StorePixels{},
                               avx512::WithoutEffects{});
}

void Avx512Yuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                       const SampleEffects& effects) {
    avx512::ConvertPairs<true>(source, destination, pairs, avx512::StorePixels{},
                               avx512::WithEffects(effects));
}

}  // namespace zep3d::picture::kernels

#endif  // ZEP_X86_KERNELS
