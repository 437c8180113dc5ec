// SPDX-License-Identifier: LGPL-2.1-or-later
// The live figures: the shown rate over whole periods, the drop counts and their texts.
#include "viewer/inspect/frame_figures.h"

#include <gtest/gtest.h>

namespace zep3d::viewer::inspect {
namespace {

using std::chrono::milliseconds;

TEST(FrameFiguresTest, RateOverWholePeriodsAndDropCounts) {
    FigureCounter counter{milliseconds(1000)};
    const FigureClock::time_point start{};
    counter.Restart(start);
    // 30 frames a second for 2 s; the board reports 29.97 and dropped 2 before each 10th frame.
    for (int i = 0; i < 60; ++i) {
        counter.CountShown(2997, i % 10 == 0 ? 2 : 0, start + milliseconds(i * 1000 / 30));
    }
    counter.CountHostDropped();
    counter.SetRecorderDropped(5);
    FrameFigures figures = counter.Figures(start + milliseconds(2000));
    EXPECT_NEAR(figures.shownPerSecond, 30.0, 0.6);
    EXPECT_DOUBLE_EQ(figures.boardRate, 29.97);
    EXPECT_EQ(figures.framesShown, 60u);
    EXPECT_EQ(figures.boardDropped, 12u);
    EXPECT_EQ(figures.hostDropped, 1u);
    EXPECT_EQ(FormatFigures(figures),
              (std::vector<std::string>{"30.00", "29.97", "60", "12", "1", "5"}));

    // A board that stops: the next whole period without frames shows 0; within it nothing changes.
    EXPECT_NEAR(counter.Figures(start + milliseconds(2500)).shownPerSecond, 30.0, 0.6);
    EXPECT_EQ(counter.Figures(start + milliseconds(3100)).shownPerSecond, 0.0);

    counter.Restart(start + milliseconds(4000));
    figures = counter.Figures(start + milliseconds(4000));
    EXPECT_EQ(figures.framesShown, 0u);
    EXPECT_EQ(figures.boardDropped, 0u);
}

}  // namespace
}  // namespace zep3d::viewer::inspect
