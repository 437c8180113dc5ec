// SPDX-License-Identifier: LGPL-2.1-or-later
// The conversion kernel for x86-64 processors with AVX2 (16 pixel pairs per step).
#include "kernel_entry_points.h"

#ifdef ZEP_X86_KERNELS
#include <immintrin.h>

namespace zep3d::picture::kernels::avx2 {

using Vec = __m256i;
using VecF = __m256;
// A 256-bit register is two 128-bit lanes, and many AVX2 operations work inside each lane
// separately.
constexpr std::size_t kLanes = 2;

// These thin wrappers give the lane kernel, included further down inside this namespace, its
// vector operations under width-neutral names, so they must stay ahead of that include.
inline Vec Set1Epi16(short value) { return _mm256_set1_epi16(value); }
inline Vec Set1Epi32(int value) { return _mm256_set1_epi32(value); }
inline VecF Set1Ps(float value) { return _mm256_set1_ps(value); }
// Both lanes get the same 16 bytes because the byte shuffle looks up each lane on its own. The
// load accepts any alignment.
inline Vec BroadcastMask(const signed char (&bytes)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}
inline Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
// Inverts the first operand, not the second: the result is (~a) & b, so the arguments cannot be
// swapped.
inline Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
inline Vec SrliEpi16(Vec a, int bits) { return _mm256_srli_epi16(a, bits); }
inline Vec SraiEpi16(Vec a, int bits) { return _mm256_srai_epi16(a, bits); }
inline Vec SraiEpi32(Vec a, int bits) { return _mm256_srai_epi32(a, bits); }
inline Vec AddEpi16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
inline Vec SubEpi16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
inline Vec AddEpi32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
inline Vec SubEpi32(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
inline Vec MulloEpi16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
inline Vec MulhiEpi16(Vec a, Vec b) { return _mm256_mulhi_epi16(a, b); }
// Unsigned, unlike MulhiEpi16. A quotient multiplier of 32768 needs this: 400 × 32768 / 65536 is
// 200, but a signed multiply would read the multiplier as -32768 and give -200.
inline Vec MulhiEpu16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
inline Vec MaddEpi16(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
inline VecF CvtEpi32Ps(Vec a) { return _mm256_cvtepi32_ps(a); }
inline VecF MulPs(VecF a, VecF b) { return _mm256_mul_ps(a, b); }
// Truncates toward zero, so -1.5 becomes -1; a floor needs a non-negative input.
inline Vec CvttpsEpi32(VecF a) { return _mm256_cvttps_epi32(a); }
// Packs and unpacks work per lane: the low lane of the result holds the low lane of a, then that
// of b, not all of a first.
inline Vec PacksEpi32(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
// Limits signed 16-bit values to 0..255 while narrowing them, so -227 becomes 0 and 480 becomes
// 255.
inline Vec PackusEpi16(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
inline Vec UnpackloEpi16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
inline Vec UnpackhiEpi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
inline Vec ShuffleEpi8(Vec a, Vec mask) { return _mm256_shuffle_epi8(a, mask); }

// Lane 0 takes pairs 0-7, lane 1 pairs 8-15.
inline void LoadSourceLanes(const std::uint8_t* source, Vec& low, Vec& high) {
    const Vec first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    const Vec second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 32));
    // Regroups the 64 bytes so that low holds pairs 0-3 and 8-11 and high holds pairs 4-7 and
    // 12-15. Per-lane operations on the two then see eight consecutive pairs in each lane.
    low = _mm256_permute2x128_si256(first, second, 0x20);
    high = _mm256_permute2x128_si256(first, second, 0x31);
}

// Each lane's 48 bytes follow the previous lane's in memory.
inline void StoreOutputLanes(std::uint8_t* destination, const Vec out[3]) {
    // On entry out[p] holds 16-byte part p of both lanes. The permutes give lane 0 parts 0 and 1,
    // then lane 0 part 2 with lane 1 part 0, then lane 1 parts 1 and 2: 96 bytes for 16 pairs.
    const Vec ordered[3] = {_mm256_permute2x128_si256(out[0], out[1], 0x20),
                            _mm256_permute2x128_si256(out[2], out[0], 0x30),
                            _mm256_permute2x128_si256(out[1], out[2], 0x31)};
    for (int part = 0; part < 3; ++part) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 32 * part), ordered[part]);
    }
}

#include "simd_lane_kernel.h"

// The store step handed to ConvertPairs. Bytes are interleaved within lanes first, and only then
// are the lanes put in memory order; each call writes 96 bytes at destination.
struct StorePixels {
    void operator()(const LaneConstants& k, std::uint8_t* destination,
                    const Vec channels[3]) const {
        Vec out[3];
        InterleaveInLanes(k, channels, out);
        StoreOutputLanes(destination, out);
    }
};

}  // namespace zep3d::picture::kernels::avx2

namespace zep3d::picture::kernels {

// Runs AVX2 instructions without testing for them; RowKernelFor makes that check before handing
// out this pointer. The template argument is false for UYVY and true for YUY2.
void Avx2Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx2::ConvertPairs<false>(source, destination, pairs, avx2::StorePixels{},
                              avx2::WithoutEffects{});
}

// Nothing here checks effects.lanesExact, so the caller must have done so.
void Avx2UyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                     const SampleEffects& effects) {
    avx2::ConvertPairs<false>(source, destination, pairs, avx2::StorePixels{},
                              avx2::WithEffects(effects));
}

void Avx2Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx2::ConvertPairs<true>(source, destination, pairs, avx2::StorePixels{},
                             avx2::WithoutEffects{});
}

void Avx2Yuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                     const SampleEffects& effects) {
    // The vector form of the effects is built once per call, ahead of the pairs, so longer runs
    // spread its cost.
    avx2::ConvertPairs<true>(source, destination, pairs, avx2::StorePixels{},
                             avx2::WithEffects(effects));
}

}  // namespace zep3d::picture::kernels

#endif  // ZEP_X86_KERNELS
