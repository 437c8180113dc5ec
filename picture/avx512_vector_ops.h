// SPDX-License-Identifier: LGPL-2.1-or-later
// AVX-512 F/BW vector operations shared by the two AVX-512 kernels. Included inside each
// kernel's own namespace (after <immintrin.h>), so every instruction-set build keeps its own
// copies and the linker never mixes code compiled for different processors.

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
inline Vec AndNot(Vec a, Vec b) { return _mm512_andnot_si512(a, b); }
inline Vec SrliEpi16(Vec a, int bits) { return _mm512_srli_epi16(a, bits); }
inline Vec SraiEpi16(Vec a, int bits) { return _mm512_srai_epi16(a, bits); }
inline Vec SraiEpi32(Vec a, int bits) { return _mm512_srai_epi32(a, bits); }
inline Vec AddEpi16(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
inline Vec SubEpi16(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
inline Vec AddEpi32(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
inline Vec SubEpi32(Vec a, Vec b) { return _mm512_sub_epi32(a, b); }
inline Vec MulloEpi16(Vec a, Vec b) { return _mm512_mullo_epi16(a, b); }
inline Vec MulhiEpi16(Vec a, Vec b) { return _mm512_mulhi_epi16(a, b); }
inline Vec MulhiEpu16(Vec a, Vec b) { return _mm512_mulhi_epu16(a, b); }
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
