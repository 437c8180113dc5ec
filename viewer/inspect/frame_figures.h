// SPDX-License-Identifier: LGPL-2.1-or-later
// The live figures of one board: frames shown per second, frames the board and the host dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zep3d::viewer::inspect {

using FigureClock = std::chrono::steady_clock;

struct FrameFigures {
    double shownPerSecond = 0.0;  // over the last full measuring period
    double boardRate = 0.0;       // header word 8 of the last frame, / 100
    std::uint64_t framesShown = 0;
    std::uint64_t boardDropped = 0;     // sum of header word 9 since the counting started
    std::uint64_t hostDropped = 0;      // frames taken from the board but not shown
    std::uint64_t recorderDropped = 0;  // frames the recorder's queue had no room for
};

// Counts one board's frames on the user-interface thread. The rate is measured over periods of
// at least `period`, so that it does not jitter with the render tick.
class FigureCounter {
public:
    explicit FigureCounter(std::chrono::milliseconds period = std::chrono::milliseconds(1000));

    // Starts counting afresh (monitoring started).
    void Restart(FigureClock::time_point now);
    // A frame was shown; its header words 8 and 9.
    void CountShown(std::uint32_t rateWord, std::uint32_t gapWord, FigureClock::time_point now);
    void CountHostDropped() { ++figures_.hostDropped; }
    void SetRecorderDropped(std::uint64_t dropped) { figures_.recorderDropped = dropped; }
    // Closes the measuring period when it is over (also with no frame in it: the rate falls to
    // 0 when the board stops) and gives the figures.
    const FrameFigures& Figures(FigureClock::time_point now);

private:
    void ClosePeriod(FigureClock::time_point now);

    std::chrono::milliseconds period_;
    FrameFigures figures_;
    FigureClock::time_point periodStart_{};
    std::uint64_t shownInPeriod_ = 0;
};

// The lines of the figures window: label and value, in this order: shown per second, board
// rate, shown, board dropped, host dropped, recorder dropped.
std::vector<std::string> FormatFigures(const FrameFigures& figures);

}  // namespace zep3d::viewer::inspect
