// SPDX-License-Identifier: LGPL-2.1-or-later
// The frame-rate figures of the main dialog's caption.
#pragma once

#include <cstdint>
#include <string>

namespace zep3d::viewer {

// Slot 1's counters since the last caption update.
struct RateCounters {
    int32_t framesShown = 0;
    int32_t rateWord = 0;  // header word 8 of the last frame drawn: frames per second x 100
    int32_t gapSum = 0;    // sum of header word 9 (frames the board dropped before each one)
};

// "%0.2f / %0.2f": the rate the board reports scaled by the share of frames drawn, n / (n +
// gaps), then the rate the board reports. 0.00 as the first figure when nothing was drawn.
std::string FormatRateText(const RateCounters& counters);

// "ZEPsam4_Zuvo Ver." + version, and with a rate text: + " - " + rate text.
std::string MainCaption(const std::string& version);
std::string MainCaption(const std::string& version, const std::string& rateText);

}  // namespace zep3d::viewer
