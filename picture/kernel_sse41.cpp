// SPDX-License-Identifier: LGPL-2.1-or-later
// The conversion kernel for x86-64 processors with SSE4.1 (8 pixel pairs per step).
#include "kernel_entry_points.h"

#ifdef ZEP_X86_KERNELS
#include <immintrin.h>

namespace zep3d::picture::kernels::sse41 {

using Vec = __m128i;
using VecF = __m128;
// Sets the step of ConvertPairs: 8 × 1 pairs, so 32 source bytes in and 48 bytes out.
constexpr std::size_t kLanes = 1;

inline Vec Set1Epi16(short value) { return _mm_set1_epi16(value); }
inline Vec Set1Epi32(int value) { return _mm_set1_epi32(value); }
inline VecF Set1Ps(float value) { return _mm_set1_ps(value); }
// Unaligned load, because a plain byte array promises no 16-byte alignment.
inline Vec BroadcastMask(const signed char (&bytes)[16]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}
inline Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
// Inverts the first operand, so the mask goes first: Luma keeps level where over is clear.
inline Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
inline Vec SrliEpi16(Vec a, int bits) { return _mm_srli_epi16(a, bits); }
// Copies the sign bit down, so a shift by 15 turns a negative lane into an all-ones mask.
inline Vec SraiEpi16(Vec a, int bits) { return _mm_srai_epi16(a, bits); }
inline Vec SraiEpi32(Vec a, int bits) { return _mm_srai_epi32(a, bits); }
inline Vec AddEpi16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec SubEpi16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
inline Vec AddEpi32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
inline Vec SubEpi32(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
inline Vec MulloEpi16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
// Signed and rounding down: for U − 128 = 127, 127 × −14940 / 65536 gives −29, and 254 − 29 = 225
// is the blue delta.
inline Vec MulhiEpi16(Vec a, Vec b) { return _mm_mulhi_epi16(a, b); }
// Unsigned, since the quotient factors are cast to short and one above 32767 would otherwise count
// as negative.
inline Vec MulhiEpu16(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
inline Vec MaddEpi16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
inline VecF CvtEpi32Ps(Vec a) { return _mm_cvtepi32_ps(a); }
inline VecF MulPs(VecF a, VecF b) { return _mm_mul_ps(a, b); }
// Truncation equals floor here because the green bias has made the value non-negative.
inline Vec CvttpsEpi32(VecF a) { return _mm_cvttps_epi32(a); }
inline Vec PacksEpi32(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
// Saturation is the final clamp to 0..255: luma 235 plus delta 225 is 460 and becomes 255.
inline Vec PackusEpi16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
inline Vec UnpackloEpi16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
inline Vec UnpackhiEpi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
// A mask byte with its top bit set yields zero, which lets InterleaveInLanes join three shuffles
// with Or.
inline Vec ShuffleEpi8(Vec a, Vec mask) { return _mm_shuffle_epi8(a, mask); }

// Reads exactly 32 bytes, which the loop condition in ConvertPairs guarantees are within the run.
inline void LoadSourceLanes(const std::uint8_t* source, Vec& low, Vec& high) {
    low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16));
}

// Writes exactly 48 bytes, so a full step never touches memory past its own pixels.
inline void StoreOutputLanes(std::uint8_t* destination, const Vec out[3]) {
    for (int part = 0; part < 3; ++part) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16 * part), out[part]);
    }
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

}  // namespace zep3d::picture::kernels::sse41

namespace zep3d::picture::kernels {

// With 19 pairs, two steps convert 16 and ScalarUyvy finishes 3, from source + 64 into destination
// + 96.
void Sse41Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    sse41::ConvertPairs<false>(source, destination, pairs, sse41::StorePixels{},
                               sse41::WithoutEffects{});
}

void Sse41UyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                      const SampleEffects& effects) {
    // WithEffects keeps a reference to effects for the tail, so the object must outlive this call.
    sse41::ConvertPairs<false>(source, destination, pairs, sse41::StorePixels{},
                               sse41::WithEffects(effects));
}

void Sse41Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    sse41::ConvertPairs<true>(source, destination, pairs, sse41::StorePixels{},
                              sse41::WithoutEffects{});
}

void Sse41Yuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                      const SampleEffects& effects) {
    sse41::ConvertPairs<true>(source, destination, pairs, sse41::StorePixels{},
                              sse41::WithEffects(effects));
}

}  // namespace zep3d::picture::kernels

#endif  // ZEP_X86_KERNELS
