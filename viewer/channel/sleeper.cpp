// SPDX-License-Identifier: LGPL-2.1-or-later
// The real-time sleeper.
#include "viewer/channel/sleeper.h"

#include <algorithm>
#include <thread>

namespace zep3d::viewer {
namespace {

// How often a pause looks at its interrupt: the latest a stop request ends it.
constexpr std::chrono::milliseconds kInterruptLook{5};

}  // namespace

SystemSleeper& SystemSleeper::Instance() {
    static SystemSleeper sleeper;
    return sleeper;
}

// The pause looks at the interrupt between short sleeps instead of waiting on a stop callback:
// with the Windows build's run-time library a thread can stay for ever in a stop callback's
// removal when the stop request runs that callback at the same moment, and a pause ended by
// another thread's stop request is what these pauses are for.
void SystemSleeper::Pause(std::chrono::milliseconds duration, std::stop_token interrupt) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + duration;
    for (Clock::time_point now = Clock::now(); now < end && !interrupt.stop_requested();
         now = Clock::now()) {
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kInterruptLook));
    }
}

}  // namespace zep3d::viewer
