// SPDX-License-Identifier: LGPL-2.1-or-later
// The binarise and level views: their settings, their defining arithmetic on a pixel pair's
// samples, and the same effects prepared once per picture for the row kernels.
#pragma once

#include <cstdint>

namespace zep3d::picture {

// The binarise and level views and their settings. A level step below 1 is taken as 1.
struct DisplayEffects {
    bool binariseOn = false;
    std::int32_t binariseThreshold = 180;
    bool levelOn = false;
    std::int32_t levelStep = 20;
    std::int32_t levelThreshold = 230;

    bool AnyOn() const { return binariseOn || levelOn; }
};

// One pixel pair's samples, each 0..255.
struct PairSamples {
    int y0;
    int u;
    int y1;
    int v;
};

// The definition of the effects: the binarise view (when on) first, then the level view (when
// on). Every faster path must give the same samples.
void ApplyDisplayEffects(const DisplayEffects& effects, PairSamples& pair);

// The effects as 16-bit lane arithmetic, as the vector kernels run it on every luma sample y:
//   b = (y > binariseThreshold ? binariseWhite : 0) | (y & binariseKeep)
//   q = floor((b × quotientScale) × quotientMultiplier / 65536) × levelStep   (q = b − b mod step)
//   over = q > levelThreshold;  new luma = over ? markerLuma : q
// and a pair's centred chroma (U − 128, V − 128) becomes (markerU, markerV) when its right sample
// is over, else (0, 0). Samples and thresholds lie within −1..255, so each "a > t" is the sign of
// t − a. A view that is off gets values that leave its stage's samples unchanged.
struct LaneEffects {
    std::int16_t binariseThreshold = 255;
    std::int16_t binariseWhite = 0;
    std::int16_t binariseKeep = -1;  // all ones: the luma is kept
    std::uint16_t quotientScale = 1;
    std::uint16_t quotientMultiplier = 0;
    std::int16_t levelStep = 1;
    std::int16_t levelThreshold = 255;
    std::int16_t markerLuma = 0;
    std::int16_t markerU = 0;
    std::int16_t markerV = 0;
};

// The effects prepared for the row kernels. With a view on, each new luma sample depends on its
// own old sample alone and the pair's new chroma on the right luma sample alone, so tables of
// the 256 luma values, taken from the definition, hold the whole effect.
struct SampleEffects {
    std::uint8_t luma[256];    // the new value of a luma sample
    std::uint8_t rightU[256];  // the pair's new U, by its right luma sample
    std::uint8_t rightV[256];  // the pair's new V, by its right luma sample
    LaneEffects lanes;
    // The lane arithmetic gives the tables' values for every luma sample (checked when prepared).
    // When it does not, only the portable kernel may apply these effects.
    bool lanesExact = false;
};

// For effects with at least one view on.
SampleEffects PrepareSampleEffects(const DisplayEffects& effects);

}  // namespace zep3d::picture
