// SPDX-License-Identifier: LGPL-2.1-or-later
// The display effects' definition and their preparation for the row kernels.
#include "display_effects.h"

#include <algorithm>
#include <optional>

namespace zep3d::picture {
namespace {

// The level view's marker: Y 75, U 86, V 255 is red.
constexpr int kMarkerLuma = 75;
constexpr int kMarkerU = 86;
constexpr int kMarkerV = 255;
constexpr int kNeutralChroma = 128;

void ApplyBinarise(const DisplayEffects& effects, PairSamples& pair) {
    pair.y0 = pair.y0 > effects.binariseThreshold ? 255 : 0;
    pair.y1 = pair.y1 > effects.binariseThreshold ? 255 : 0;
    pair.u = kNeutralChroma;
    pair.v = kNeutralChroma;
}

int LevelStep(const DisplayEffects& effects) {
    return std::max<std::int32_t>(effects.levelStep, 1);
}

// The right sample alone decides the pair's chroma.
void ApplyLevel(const DisplayEffects& effects, PairSamples& pair) {
    const int step = LevelStep(effects);
    const int q0 = pair.y0 - pair.y0 % step;
    const int q1 = pair.y1 - pair.y1 % step;
    pair.y0 = q0 > effects.levelThreshold ? kMarkerLuma : q0;
    if (q1 > effects.levelThreshold) {
        pair.y1 = kMarkerLuma;
        pair.u = kMarkerU;
        pair.v = kMarkerV;
    } else {
        pair.y1 = q1;
        pair.u = kNeutralChroma;
        pair.v = kNeutralChroma;
    }
}

// A threshold as a 16-bit lane: a luma sample (0..255) is above every threshold below 0 and above
// none from 255 on.
std::int16_t LaneThreshold(std::int32_t threshold) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(threshold, -1, 255));
}

struct QuotientMagic {
    std::uint16_t scale;       // 2^s
    std::uint16_t multiplier;  // M
};

// The scale 2^s and multiplier M with floor(y × 2^s × M / 65536) = floor(y / step) for every luma
// sample y, the smallest s (the most precision) first. For steps from 2 to 256, s = 0 and M =
// ceil(65536 / step) always fit (the error y × (M × step − 65536) stays below 65536); step 1 needs
// s = 1 and M = 32768. Each is checked rather than trusted. Steps above 256 quantise every
// sample to 0 as step 256 does.
std::optional<QuotientMagic> FindQuotientMagic(int step) {
    for (int shift = 0; shift <= 8; ++shift) {
        const long long multiplier = ((1LL << (16 - shift)) + step - 1) / step;
        if (multiplier > 0xFFFF) continue;
        bool exact = true;
        for (int y = 0; y < 256 && exact; ++y) {
            exact = ((static_cast<long long>(y) << shift) * multiplier) >> 16 == y / step;
        }
        if (exact) {
            return QuotientMagic{static_cast<std::uint16_t>(1 << shift),
                                 static_cast<std::uint16_t>(multiplier)};
        }
    }
    return std::nullopt;
}

struct LaneSample {
    int luma;
    bool over;
};

// True when a > threshold, as a lane finds it: by the sign of the 16-bit difference.
bool LaneAbove(int a, int threshold) { return static_cast<std::int16_t>(threshold - a) < 0; }

// What one 16-bit lane of a vector kernel computes for a luma sample, wrapping as the lanes do.
LaneSample RunLane(const LaneEffects& lanes, int y) {
    const unsigned white = LaneAbove(y, lanes.binariseThreshold) ? 0xFFFFu : 0u;
    const unsigned binarised =
        (white & static_cast<std::uint16_t>(lanes.binariseWhite)) |
        (static_cast<unsigned>(y) & static_cast<std::uint16_t>(lanes.binariseKeep));
    const unsigned scaled = (binarised * lanes.quotientScale) & 0xFFFFu;
    const unsigned quotient = (scaled * lanes.quotientMultiplier) >> 16;
    const unsigned level = (quotient * static_cast<std::uint16_t>(lanes.levelStep)) & 0xFFFFu;
    const bool over = LaneAbove(static_cast<std::int16_t>(level), lanes.levelThreshold);
    return {over ? lanes.markerLuma : static_cast<int>(level), over};
}

bool LanesMatchTables(const SampleEffects& samples) {
    for (int y = 0; y < 256; ++y) {
        const LaneSample lane = RunLane(samples.lanes, y);
        const int u = kNeutralChroma + (lane.over ? samples.lanes.markerU : 0);
        const int v = kNeutralChroma + (lane.over ? samples.lanes.markerV : 0);
        if (lane.luma != samples.luma[y] || u != samples.rightU[y] || v != samples.rightV[y]) {
            return false;
        }
    }
    return true;
}

LaneEffects LanesOf(const DisplayEffects& effects) {
    LaneEffects lanes;
    if (effects.binariseOn) {
        lanes.binariseThreshold = LaneThreshold(effects.binariseThreshold);
        lanes.binariseWhite = 255;
        lanes.binariseKeep = 0;
    }
    lanes.markerLuma = kMarkerLuma;
    lanes.markerU = kMarkerU - kNeutralChroma;
    lanes.markerV = kMarkerV - kNeutralChroma;
    if (effects.levelOn) {
        lanes.levelStep = static_cast<std::int16_t>(std::min(LevelStep(effects), 256));
        lanes.levelThreshold = LaneThreshold(effects.levelThreshold);
    }
    return lanes;
}

}  // namespace

void ApplyDisplayEffects(const DisplayEffects& effects, PairSamples& pair) {
    if (effects.binariseOn) ApplyBinarise(effects, pair);
    if (effects.levelOn) ApplyLevel(effects, pair);
}

SampleEffects PrepareSampleEffects(const DisplayEffects& effects) {
    SampleEffects samples{};
    for (int y = 0; y < 256; ++y) {
        PairSamples pair{y, kNeutralChroma, y, kNeutralChroma};
        ApplyDisplayEffects(effects, pair);
        samples.luma[y] = static_cast<std::uint8_t>(pair.y0);
        samples.rightU[y] = static_cast<std::uint8_t>(pair.u);
        samples.rightV[y] = static_cast<std::uint8_t>(pair.v);
    }
    samples.lanes = LanesOf(effects);
    const std::optional<QuotientMagic> magic = FindQuotientMagic(samples.lanes.levelStep);
    if (!magic) return samples;  // lanesExact stays false: the portable kernel applies the tables
    samples.lanes.quotientScale = magic->scale;
    samples.lanes.quotientMultiplier = magic->multiplier;
    samples.lanesExact = LanesMatchTables(samples);
    return samples;
}

}  // namespace zep3d::picture
