// The bus-reset watchdog.
#include "channel/bus_reset_watchdog.h"

namespace zepsam {

BusResetWatchdog::BusResetWatchdog(zep::ChannelController& controller,
                                   std::chrono::milliseconds grace,
                                   std::chrono::milliseconds period)
    : controller_(controller), watcher_([this, grace, period] { Watch(grace, period); }) {}

BusResetWatchdog::~BusResetWatchdog() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    watcher_.join();
}

int BusResetWatchdog::ResetsSent() const {
    std::lock_guard lock(mutex_);
    return resets_;
}

void BusResetWatchdog::Watch(std::chrono::milliseconds grace, std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    if (done_.wait_for(lock, grace, [this] { return finished_; })) {
        return;
    }
    while (!finished_) {
        ++resets_;
        lock.unlock();
        // BusReset takes neither the controller lock nor the library's transfer lock: it is
        // the call that frees a transfer stuck on a stalled board. Its result does not matter.
        (void)controller_.BusReset();
        lock.lock();
        done_.wait_for(lock, period, [this] { return finished_; });
    }
}

}  // namespace zepsam
