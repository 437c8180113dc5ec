// SPDX-License-Identifier: LGPL-2.1-or-later
// The conversion of 16 pixels per 128-bit lane, shared by the SSE4.1, AVX2 and AVX-512 files.
// Each of those defines, before including this file and inside its own namespace: the vector
// types Vec and VecF, kLanes (128-bit lanes per vector), the lane-wise operations used below and
// LoadSourceLanes (8 pairs per lane). Everything here works within a 128-bit lane, so one body
// serves every width; the file passes ConvertPairs a store step that interleaves the blue, green
// and red bytes (InterleaveInLanes serves those without a cross-lane byte permute) and, for the
// display effects, WithEffects (the samples changed in the lanes before the arithmetic).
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

// One step's samples in 16-bit lanes, from the low and the high source vector: luma Y0, Y1 per
// pair and centred chroma U − 128, V − 128 per pair (one pair per 32 bits).
struct StepSamples {
    Vec lumaLow, lumaHigh;
    Vec chromaLow, chromaHigh;
};

// What each pixel's luma gains in one channel, 16 bits per pixel.
struct ChannelDeltas {
    Vec low, high;
};

struct StepDeltas {
    ChannelDeltas blue, green, red;
};

template <bool kYuy2>
inline StepSamples SplitSamples(const LaneConstants& k, Vec low, Vec high) {
    const Vec lumaLow = kYuy2 ? And(low, k.lowBytes) : SrliEpi16(low, 8);
    const Vec lumaHigh = kYuy2 ? And(high, k.lowBytes) : SrliEpi16(high, 8);
    const Vec chromaLow = kYuy2 ? SrliEpi16(low, 8) : And(low, k.lowBytes);
    const Vec chromaHigh = kYuy2 ? SrliEpi16(high, 8) : And(high, k.lowBytes);
    return {lumaLow, lumaHigh, SubEpi16(chromaLow, k.chromaCentre),
            SubEpi16(chromaHigh, k.chromaCentre)};
}

inline StepDeltas ChromaDeltas(const LaneConstants& k, Vec chromaLow, Vec chromaHigh) {
    const Vec blueRedLow = BlueRedDeltas(k, chromaLow);
    const Vec blueRedHigh = BlueRedDeltas(k, chromaHigh);
    const Vec green =
        SubEpi16(PacksEpi32(ShiftedGreenDeltas(k, chromaLow), ShiftedGreenDeltas(k, chromaHigh)),
                 k.greenShift);
    return {{ShuffleEpi8(blueRedLow, k.spreadBlue), ShuffleEpi8(blueRedHigh, k.spreadBlue)},
            {UnpackloEpi16(green, green), UnpackhiEpi16(green, green)},
            {ShuffleEpi8(blueRedLow, k.spreadRed), ShuffleEpi8(blueRedHigh, k.spreadRed)}};
}

// The plain conversion: the samples as they are.
struct WithoutEffects {
    StepDeltas operator()(const LaneConstants& k, StepSamples& samples) const {
        return ChromaDeltas(k, samples.chromaLow, samples.chromaHigh);
    }

    void Tail(bool yuy2, const std::uint8_t* source, std::uint8_t* destination,
              std::size_t pairs) const {
        (yuy2 ? ScalarYuy2 : ScalarUyvy)(source, destination, pairs);
    }
};

// The display effects by the lane arithmetic of LaneEffects (display_effects.h), checked for
// every luma sample when the effects were prepared. A pair's new chroma is neutral (deltas 0) or
// the marker's, so its deltas are the marker's, found once by the plain arithmetic, under a mask.
class WithEffects {
public:
    explicit WithEffects(const SampleEffects& effects)
        : effects_(effects),
          binariseThreshold_(Set1Epi16(effects.lanes.binariseThreshold)),
          binariseWhite_(Set1Epi16(effects.lanes.binariseWhite)),
          binariseKeep_(Set1Epi16(effects.lanes.binariseKeep)),
          quotientScale_(Set1Epi16(static_cast<short>(effects.lanes.quotientScale))),
          quotientMultiplier_(Set1Epi16(static_cast<short>(effects.lanes.quotientMultiplier))),
          levelStep_(Set1Epi16(effects.lanes.levelStep)),
          levelThreshold_(Set1Epi16(effects.lanes.levelThreshold)),
          markerLuma_(Set1Epi16(effects.lanes.markerLuma)) {
        const Vec marker = Set1Epi32(TwoLanes(effects.lanes.markerU, effects.lanes.markerV));
        const StepDeltas deltas = ChromaDeltas(LaneConstants{}, marker, marker);
        markerBlue_ = deltas.blue.low;  // the same in every lane
        markerGreen_ = deltas.green.low;
        markerRed_ = deltas.red.low;
    }

    StepDeltas operator()(const LaneConstants&, StepSamples& samples) const {
        Vec belowLow, belowHigh;
        samples.lumaLow = Luma(samples.lumaLow, belowLow);
        samples.lumaHigh = Luma(samples.lumaHigh, belowHigh);
        // Both pixels of a pair take the right sample's flag (the sign of the high half).
        const Vec markedLow = SraiEpi32(belowLow, 31);
        const Vec markedHigh = SraiEpi32(belowHigh, 31);
        return {{And(markedLow, markerBlue_), And(markedHigh, markerBlue_)},
                {And(markedLow, markerGreen_), And(markedHigh, markerGreen_)},
                {And(markedLow, markerRed_), And(markedHigh, markerRed_)}};
    }

    void Tail(bool yuy2, const std::uint8_t* source, std::uint8_t* destination,
              std::size_t pairs) const {
        (yuy2 ? ScalarYuy2Effects : ScalarUyvyEffects)(source, destination, pairs, effects_);
    }

private:
    // Samples and thresholds lie within −1..255, so threshold − sample is negative exactly when
    // the sample is above the threshold. margin: level threshold − quantised luma per lane.
    Vec Luma(Vec luma, Vec& margin) const {
        const Vec white = SraiEpi16(SubEpi16(binariseThreshold_, luma), 15);
        const Vec binarised = Or(And(white, binariseWhite_), And(luma, binariseKeep_));
        const Vec quotient = MulhiEpu16(MulloEpi16(binarised, quotientScale_), quotientMultiplier_);
        const Vec level = MulloEpi16(quotient, levelStep_);
        margin = SubEpi16(levelThreshold_, level);
        const Vec over = SraiEpi16(margin, 15);
        return Or(And(over, markerLuma_), AndNot(over, level));
    }

    const SampleEffects& effects_;
    Vec binariseThreshold_, binariseWhite_, binariseKeep_;
    Vec quotientScale_, quotientMultiplier_, levelStep_, levelThreshold_;
    Vec markerLuma_, markerBlue_, markerGreen_, markerRed_;
};

inline Vec ChannelBytes(const StepSamples& samples, const ChannelDeltas& deltas) {
    return PackusEpi16(AddEpi16(samples.lumaLow, deltas.low),
                       AddEpi16(samples.lumaHigh, deltas.high));
}

// Two vectors of packed pairs (8 pairs per lane) → blue, green and red bytes, 16 pixels per lane
// in pixel order (so, across lanes, every pixel of the step in order).
template <bool kYuy2, typename Effect>
inline void ConvertLanes(const LaneConstants& k, const Effect& effect, Vec low, Vec high,
                         Vec channels[3]) {
    StepSamples samples = SplitSamples<kYuy2>(k, low, high);
    const StepDeltas deltas = effect(k, samples);
    channels[0] = ChannelBytes(samples, deltas.blue);
    channels[1] = ChannelBytes(samples, deltas.green);
    channels[2] = ChannelBytes(samples, deltas.red);
}

// Blue, green and red bytes → 48 bytes B G R B G R... per lane (part `part` in out[part]).
inline void InterleaveInLanes(const LaneConstants& k, const Vec channels[3], Vec out[3]) {
    for (int part = 0; part < 3; ++part) {
        out[part] = Or(Or(ShuffleEpi8(channels[0], k.interleave[part][0]),
                          ShuffleEpi8(channels[1], k.interleave[part][1])),
                       ShuffleEpi8(channels[2], k.interleave[part][2]));
    }
}

// store(k, destination, channels) writes the step's 6 × 8 × kLanes bytes; effect is
// WithoutEffects or WithEffects, taken by value: a copy of its own keeps its vectors in registers,
// where a referenced one would be loaded again after every store into the destination bytes.
template <bool kYuy2, typename Store, typename Effect>
void ConvertPairs(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                  Store store, Effect effect) {
    constexpr std::size_t kPairsPerStep = 8 * kLanes;
    const LaneConstants k;
    std::size_t done = 0;
    for (; done + kPairsPerStep <= pairs; done += kPairsPerStep) {
        Vec low, high;
        LoadSourceLanes(source + 4 * done, low, high);
        Vec channels[3];
        ConvertLanes<kYuy2>(k, effect, low, high, channels);
        store(k, destination + 6 * done, channels);
    }
    if (done < pairs) effect.Tail(kYuy2, source + 4 * done, destination + 6 * done, pairs - done);
}
