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

namespace zepsam::kernels::avx512vbmi {

using Vec = __m512i;
using VecF = __m512;
// Converts packed pixel pairs to interleaved blue, green and red bytes with 512-bit vectors, 64
// pixels at a time. The short wrappers give the intrinsics neutral names, and the lane kernel
// header is included inside this namespace after them, so that its code is compiled against these
// types. Source bytes enter through LoadSourceLanes, ConvertPairs drives the conversion, and
// StorePixels writes each step's 192 bytes using index tables computed at compile time. The two
// entry points differ only in the byte order they select.
constexpr std::size_t kLanes = 4;

inline Vec Set1Epi16(short value) { return _mm512_set1_epi16(value); }
inline Vec Set1Epi32(int value) { return _mm512_set1_epi32(value); }
inline VecF Set1Ps(float value) { return _mm512_set1_ps(value); }
// Repeats the 16-byte mask in all four lanes, because ShuffleEpi8 can pick bytes only from within
// the same 128-bit lane.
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
// Truncates toward zero, as integer division does in C++.
inline Vec CvttpsEpi32(VecF a) { return _mm512_cvttps_epi32(a); }
// Both packs work lane by lane, so their output alternates 128-bit lanes' worth of a and b instead
// of holding all of a first. PackusEpi16 also clamps to 0..255.
inline Vec PacksEpi32(Vec a, Vec b) { return _mm512_packs_epi32(a, b); }
inline Vec PackusEpi16(Vec a, Vec b) { return _mm512_packus_epi16(a, b); }
inline Vec UnpackloEpi16(Vec a, Vec b) { return _mm512_unpacklo_epi16(a, b); }
inline Vec UnpackhiEpi16(Vec a, Vec b) { return _mm512_unpackhi_epi16(a, b); }
inline Vec ShuffleEpi8(Vec a, Vec mask) { return _mm512_shuffle_epi8(a, mask); }

// Lane k takes pairs 8k to 8k + 7: the low vector the first 16 bytes of each 32, the high vector
// the second 16.
inline void LoadSourceLanes(const std::uint8_t* source, Vec& low, Vec& high) {
    // Unaligned loads, so the source may start at any address; 128 bytes are read each time.
    const Vec first = _mm512_loadu_si512(source);
    const Vec second = _mm512_loadu_si512(source + 64);
    // Numbering the 16-byte blocks 0 to 7, low receives 0, 2, 4, 6 and high receives 1, 3, 5, 7.
    low = _mm512_shuffle_i64x2(first, second, _MM_SHUFFLE(2, 0, 2, 0));
    high = _mm512_shuffle_i64x2(first, second, _MM_SHUFFLE(3, 1, 3, 1));
}

#include "simd_lane_kernel.h"

// Byte j of the 192 output bytes is channel j % 3 of pixel j / 3: blue and green come from one
// two-table permute, red is merged in under a mask.
struct OutputIndexTables {
    // Indexes 0 to 63 select from the blue vector, 64 to 127 from the green one.
    alignas(64) std::uint8_t blueGreen[3][64];
    alignas(64) std::uint8_t red[3][64];
    std::uint64_t redBytes[3];
};

// Part 1, byte 0 is output byte 64: pixel 21, channel 1, so its index is 64 + 21 = 85. Part 0,
// byte 2 is the red of pixel 0 and sets bit 2 of the mask.
constexpr OutputIndexTables BuildOutputIndexTables() {
    OutputIndexTables tables{};
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 64; ++i) {
            const int out = 64 * part + i;
            const int pixel = out / 3;
            // Red positions get a blue index as a filler, which the masked merge overwrites.
            tables.blueGreen[part][i] =
                static_cast<std::uint8_t>(out % 3 == 1 ? 64 + pixel : pixel);
            tables.red[part][i] = static_cast<std::uint8_t>(pixel);
            if (out % 3 == 2) tables.redBytes[part] |= std::uint64_t{1} << i;
        }
    }
    return tables;
}

inline constexpr OutputIndexTables kOutputIndexTables = BuildOutputIndexTables();

// The tables as loaded vectors, built with the StorePixels object that each entry point creates.
// The aligned loads rely on the tables' alignas(64); every row is 64 bytes, so each row is aligned
// too.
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

    // Needs each channel as 64 bytes in pixel order, with blue, green and red in channels 0, 1 and
    // 2. The lane constants go unused because these permutes cross lanes by themselves.
    void operator()(const LaneConstants&, std::uint8_t* destination, const Vec channels[3]) const {
        for (int part = 0; part < 3; ++part) {
            const Vec blueGreen =
                _mm512_permutex2var_epi8(channels[0], permutes.blueGreen[part], channels[1]);
            // Where a mask bit is clear, the blue or green byte is kept.
            const Vec pixels = _mm512_mask_permutexvar_epi8(blueGreen, permutes.redBytes[part],
                                                            permutes.red[part], channels[2]);
            _mm512_storeu_si512(destination + 64 * part, pixels);
        }
    }
};

}  // namespace zepsam::kernels::avx512vbmi

namespace zepsam::kernels {

// May run only on a processor with the VBMI extension, since the byte permutes are illegal
// instructions elsewhere. The template argument is false for UYVY and true for YUY2.
void Avx512VbmiUyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx512vbmi::ConvertPairs<false>(source, destination, pairs, avx512vbmi::StorePixels{});
}

void Avx512VbmiYuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    avx512vbmi::ConvertPairs<true>(source, destination, pairs, avx512vbmi::StorePixels{});
}

}  // namespace zepsam::kernels

#endif  // ZEP_X86_KERNELS
