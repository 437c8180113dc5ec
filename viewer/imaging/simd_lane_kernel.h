// The conversion of 16 pixels per 128-bit lane, shared by the SSE4.1, AVX2 and AVX-512 files.
// Each of those defines, before including this file and inside its own namespace: the vector
// types Vec and VecF, kLanes (128-bit lanes per vector), the lane-wise operations used below and
// LoadSourceLanes (8 pairs per lane). Everything here works within a 128-bit lane, so one body
// serves every width; the file passes ConvertPairs a store step that interleaves the blue, green
// and red bytes (InterleaveInLanes serves those without a cross-lane byte permute).
#pragma once

// Per pair: blue = floor(1.772 × (U − 128)), red = floor(1.402 × (V − 128)), found exactly for
// every sample by a multiply-high with these fractions of 65536; green = floor((−35707 × (V −
// 128) − 17207 × (U − 128)) / 50000), the pair's scaled green sum halved, found exactly for every
// (U, V) by a single-precision multiply after shifting it positive. The unit tests check every
// (Y, U, V).
inline constexpr short kBlueFraction = -14940;  // 1.772 = 2 − 14940 / 65536 (close enough)
inline constexpr short kRedFraction = 26346;    // 1.402 = 1 + 26346 / 65536 (close enough)
inline constexpr int kGreenU = 17207;
inline constexpr int kGreenVLow = 35707 - 65536;  // 35707 does not fit 16 bits: add 65536 × x
inline constexpr int kGreenShift = 136;           // green + 136 ≥ 0 for every (U, V)
inline constexpr int kGreenBias = kGreenShift * 50000;

// A 32-bit lane holding two 16-bit lanes, low first.
constexpr int TwoLanes(int low, int high) {
    return static_cast<int>((static_cast<unsigned>(high) << 16) |
                            (static_cast<unsigned>(low) & 0xFFFFu));
}

// Byte-shuffle masks that interleave the 16 blue, 16 green and 16 red bytes of a lane into 48
// bytes B G R B G R...: mask [part][channel].
struct InterleaveMasks {
    signed char bytes[3][3][16];
};

constexpr InterleaveMasks BuildInterleaveMasks() {
    InterleaveMasks masks{};
    for (int part = 0; part < 3; ++part) {
        for (int channel = 0; channel < 3; ++channel) {
            for (int i = 0; i < 16; ++i) {
                const int out = 16 * part + i;
                masks.bytes[part][channel][i] =
                    static_cast<signed char>(out % 3 == channel ? out / 3 : -128);
            }
        }
    }
    return masks;
}

inline constexpr InterleaveMasks kInterleaveMasks = BuildInterleaveMasks();

// Lanes (db, dr) per pair → one channel's delta for each of the pair's two pixels.
inline constexpr signed char kSpreadBlue[16] = {0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13};
inline constexpr signed char kSpreadRed[16] = {2,  3,  2,  3,  6,  7,  6,  7,
                                               10, 11, 10, 11, 14, 15, 14, 15};

struct LaneConstants {
    Vec lowBytes = Set1Epi16(0x00FF);
    Vec chromaCentre = Set1Epi16(128);
    Vec chromaWhole = Set1Epi32(TwoLanes(2, 1));  // U lanes × 2, V lanes × 1
    Vec chromaFraction = Set1Epi32(TwoLanes(kBlueFraction, kRedFraction));
    Vec greenFactors = Set1Epi32(TwoLanes(kGreenU, kGreenVLow));
    Vec highHalves = Set1Epi32(static_cast<int>(0xFFFF0000u));
    Vec greenBias = Set1Epi32(kGreenBias);
    VecF greenInverse = Set1Ps(1.0f / 50000.0f);
    Vec greenShift = Set1Epi16(kGreenShift);
    Vec spreadBlue = BroadcastMask(kSpreadBlue);
    Vec spreadRed = BroadcastMask(kSpreadRed);
    Vec interleave[3][3] = {
        {BroadcastMask(kInterleaveMasks.bytes[0][0]), BroadcastMask(kInterleaveMasks.bytes[0][1]),
         BroadcastMask(kInterleaveMasks.bytes[0][2])},
        {BroadcastMask(kInterleaveMasks.bytes[1][0]), BroadcastMask(kInterleaveMasks.bytes[1][1]),
         BroadcastMask(kInterleaveMasks.bytes[1][2])},
        {BroadcastMask(kInterleaveMasks.bytes[2][0]), BroadcastMask(kInterleaveMasks.bytes[2][1]),
         BroadcastMask(kInterleaveMasks.bytes[2][2])}};
};

// Four pairs of 16-bit chroma lanes (U − 128, V − 128) → lanes (blue delta, red delta).
inline Vec BlueRedDeltas(const LaneConstants& k, Vec chroma) {
    return AddEpi16(MulloEpi16(chroma, k.chromaWhole), MulhiEpi16(chroma, k.chromaFraction));
}

// Four pairs of chroma lanes → 32-bit lanes holding green delta + kGreenShift.
inline Vec ShiftedGreenDeltas(const LaneConstants& k, Vec chroma) {
    const Vec greenSum = AddEpi32(MaddEpi16(chroma, k.greenFactors), And(chroma, k.highHalves));
    const Vec positive = SubEpi32(k.greenBias, greenSum);
    return CvttpsEpi32(MulPs(CvtEpi32Ps(positive), k.greenInverse));
}

inline Vec ChannelBytes(Vec lumaLow, Vec lumaHigh, Vec deltaLow, Vec deltaHigh) {
    return PackusEpi16(AddEpi16(lumaLow, deltaLow), AddEpi16(lumaHigh, deltaHigh));
}

// Two vectors of packed pairs (8 pairs per lane) → blue, green and red bytes, 16 pixels per lane
// in pixel order (so, across lanes, every pixel of the step in order).
template <bool kYuy2>
inline void ConvertLanes(const LaneConstants& k, Vec low, Vec high, Vec channels[3]) {
    const Vec lumaLow = kYuy2 ? And(low, k.lowBytes) : SrliEpi16(low, 8);
    const Vec lumaHigh = kYuy2 ? And(high, k.lowBytes) : SrliEpi16(high, 8);
    const Vec chromaLow =
        SubEpi16(kYuy2 ? SrliEpi16(low, 8) : And(low, k.lowBytes), k.chromaCentre);
    const Vec chromaHigh =
        SubEpi16(kYuy2 ? SrliEpi16(high, 8) : And(high, k.lowBytes), k.chromaCentre);

    const Vec blueRedLow = BlueRedDeltas(k, chromaLow);
    const Vec blueRedHigh = BlueRedDeltas(k, chromaHigh);
    const Vec green =
        SubEpi16(PacksEpi32(ShiftedGreenDeltas(k, chromaLow), ShiftedGreenDeltas(k, chromaHigh)),
                 k.greenShift);

    channels[0] = ChannelBytes(lumaLow, lumaHigh, ShuffleEpi8(blueRedLow, k.spreadBlue),
                               ShuffleEpi8(blueRedHigh, k.spreadBlue));
    channels[1] =
        ChannelBytes(lumaLow, lumaHigh, UnpackloEpi16(green, green), UnpackhiEpi16(green, green));
    channels[2] = ChannelBytes(lumaLow, lumaHigh, ShuffleEpi8(blueRedLow, k.spreadRed),
                               ShuffleEpi8(blueRedHigh, k.spreadRed));
}

// Blue, green and red bytes → 48 bytes B G R B G R... per lane (part `part` in out[part]).
inline void InterleaveInLanes(const LaneConstants& k, const Vec channels[3], Vec out[3]) {
    for (int part = 0; part < 3; ++part) {
        out[part] = Or(Or(ShuffleEpi8(channels[0], k.interleave[part][0]),
                          ShuffleEpi8(channels[1], k.interleave[part][1])),
                       ShuffleEpi8(channels[2], k.interleave[part][2]));
    }
}

// store(k, destination, channels) writes the step's 6 × 8 × kLanes bytes.
template <bool kYuy2, typename Store>
void ConvertPairs(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                  Store store) {
    constexpr std::size_t kPairsPerStep = 8 * kLanes;
    const LaneConstants k;
    std::size_t done = 0;
    for (; done + kPairsPerStep <= pairs; done += kPairsPerStep) {
        Vec low, high;
        LoadSourceLanes(source + 4 * done, low, high);
        Vec channels[3];
        ConvertLanes<kYuy2>(k, low, high, channels);
        store(k, destination + 6 * done, channels);
    }
    if (done < pairs) {
        (kYuy2 ? ScalarYuy2 : ScalarUyvy)(source + 4 * done, destination + 6 * done, pairs - done);
    }
}
