// SPDX-License-Identifier: LGPL-2.1-or-later
// The live figures of one board.
#include "viewer/inspect/frame_figures.h"

#include <cinttypes>
#include <cstdio>

namespace zep3d::viewer::inspect {

// Counts the frames shown and turns them into a rate over periods of at least period_. CountShown
// and Figures both go through ClosePeriod first, so the rate is renewed by arriving frames and by
// mere reading alike. FormatFigures only turns a finished FrameFigures into text.
FigureCounter::FigureCounter(std::chrono::milliseconds period) : period_(period) {}

void FigureCounter::Restart(FigureClock::time_point now) {
    figures_ = {};
    periodStart_ = now;
    shownInPeriod_ = 0;
}

void FigureCounter::CountShown(std::uint32_t rateWord, std::uint32_t gapWord,
                               FigureClock::time_point now) {
    // Must come before the increment: a frame arriving after the period's end belongs to the next
    // period.
    ClosePeriod(now);
    ++shownInPeriod_;
    ++figures_.framesShown;
    // The word holds hundredths: 2997 gives 29.97.
    figures_.boardRate = rateWord / 100.0;
    figures_.boardDropped += gapWord;
}

const FrameFigures& FigureCounter::Figures(FigureClock::time_point now) {
    ClosePeriod(now);
    return figures_;
}

void FigureCounter::ClosePeriod(FigureClock::time_point now) {
    const auto elapsed = now - periodStart_;
    if (elapsed < period_) {
        return;
    }
    // Dividing by the time really elapsed, not by period_, keeps a late close right: 75 frames in
    // 1250 ms give 60.
    const double seconds = std::chrono::duration<double>(elapsed).count();
    figures_.shownPerSecond = static_cast<double>(shownInPeriod_) / seconds;
    periodStart_ = now;
    shownInPeriod_ = 0;
}

std::vector<std::string> FormatFigures(const FrameFigures& figures) {
    char text[6][64];
    std::snprintf(text[0], sizeof text[0], "%.2f", figures.shownPerSecond);
    std::snprintf(text[1], sizeof text[1], "%.2f", figures.boardRate);
    std::snprintf(text[2], sizeof text[2], "%" PRIu64, figures.framesShown);
    std::snprintf(text[3], sizeof text[3], "%" PRIu64, figures.boardDropped);
    std::snprintf(text[4], sizeof text[4], "%" PRIu64, figures.hostDropped);
    std::snprintf(text[5], sizeof text[5], "%" PRIu64, figures.recorderDropped);
    return {text[0], text[1], text[2], text[3], text[4], text[5]};
}

}  // namespace zep3d::viewer::inspect
