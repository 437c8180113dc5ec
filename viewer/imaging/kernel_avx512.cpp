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

namespace zepsam::kernels::avx512 {

using Vec = __m512i;
using VecF = __m512;
constexpr std::size_t kLanes = 4;

inline Vec Set1Epi16(short value) { return _mm512_set1_epi16(value); }
inline Vec Set1Epi32(int value) { return _mm512_set1_epi32(value); }
inline VecF Set1Ps(float value) { return _mm512_set1_ps(value); }
inline Vec BroadcastMask(const signed char (&bytes)[16]) {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}
inline Vec And(Vec a, Vec b) { return _mm512_and_si512(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm512_or_si512(a, b); }
inline Vec SrliEpi16(Vec a, int bits) { return _mm512_srli_epi16(a, bits); }
inline Vec AddEpi16(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
inline Vec SubEpi16(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
inline Vec AddEpi32(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
inline Vec SubEpi32(Vec a, Vec b) { return _mm512_sub_epi32(a, b); }
inline Vec MulloEpi16(Vec a, Vec b) { return _mm512_mullo_epi16(a, b); }
inline Vec MulhiEpi16(Vec a, Vec b) { return _mm512_mulhi_epi16(a, b); }
inline Vec MaddEpi16(Vec a, Vec b) { return _mm512_madd_epi16(a, b); }
inline VecF CvtEpi32Ps(Vec a) { return _mm512_cvtepi32_ps(a); }
inline VecF MulPs(VecF a, VecF b) { return _mm512_mul_ps(a, b); }
inline Vec CvttpsEpi32(VecF a) { return _mm512_cvttps_epi32(a); }
inline Vec PacksEpi32(Vec a, Vec b) { return _mm512_packs_epi32(a, b); }
inline Vec PackusEpi16(Vec a, Vec b) { return _mm512_packus_epi16(a, b); }
inline Vec UnpackloEpi16(Vec a, Vec b) { return _mm512_unpacklo_epi16(a, b); }
inline Vec UnpackhiEpi16(Vec a, Vec b) { return _mm512_unpackhi_epi16(a, b); }
inline Vec ShuffleEpi8(Vec a, Vec mask) { return _mm512_shuffle_epi8(a, mask); }

// Lane k takes pairs 8k to 8k + 7: the low vector the first 16 bytes of each 32, the high vector
// the second 16.
inline void LoadSourceLanes(const std::uint8_t* source, Vec& low, Vec& high) {
    const Vec first = _mm512_loadu_si512(source);
    const Vec second = _mm512_loadu_si512(source + 64);
    low = _mm512_shuffle_i64x2(first, second, _MM_SHUFFLE(2, 0, 2, 0));
    high = _mm512_shuffle_i64x2(first, second, _MM_SHUFFLE(3, 1, 3, 1));
}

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

}  // namespace zepsam::kernels::avx512

namespace zepsam::kernels {

void Avx512Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx512::ConvertPairs<false>(source, destination, pairs, avx512::StorePixels{});
}

void Avx512Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx512::ConvertPairs<true>(source, destination, pairs, avx512::StorePixels{});
}

}  // namespace zepsam::kernels

#endif  // ZEP_X86_KERNELS
