// The real-time sleeper.
#include "viewer/channel/sleeper.h"

#include <condition_variable>
#include <mutex>

namespace zep3d::viewer {

SystemSleeper& SystemSleeper::Instance() {
    static SystemSleeper sleeper;
    return sleeper;
}

void SystemSleeper::Pause(std::chrono::milliseconds duration, std::stop_token interrupt) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing but the interrupt ends the wait early; spurious wake-ups go back to waiting.
    wake.wait_for(lock, interrupt, duration, [] { return false; });
}

}  // namespace zep3d::viewer
