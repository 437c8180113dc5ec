// SPDX-License-Identifier: LGPL-2.1-or-later
// The frame-rate caption.
#include "rate_caption.h"

#include <cstdio>

namespace zep3d::viewer {
namespace {

constexpr char kCaptionPrefix[] = "ZEPsam4_Zuvo Ver.";

}  // namespace

std::string FormatRateText(const RateCounters& counters) {
    const double reported = counters.rateWord / 100.0;
    double shown = 0.0;
    if (counters.framesShown != 0) {
        // The sum wraps as a 32-bit value would; a zero sum cannot divide.
        const auto total = static_cast<int32_t>(static_cast<uint32_t>(counters.framesShown) +
                                                static_cast<uint32_t>(counters.gapSum));
        if (total != 0) {
            shown = counters.framesShown * reported / static_cast<double>(total);
        }
    }
    char text[96];
    std::snprintf(text, sizeof text, "%0.2f / %0.2f", shown, reported);
    return text;
}

std::string MainCaption(const std::string& version) { return kCaptionPrefix + version; }

std::string MainCaption(const std::string& version, const std::string& rateText) {
    return MainCaption(version) + " - " + rateText;
}

}  // namespace zep3d::viewer
