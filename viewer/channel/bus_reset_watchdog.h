// Keeps a board call of the user-interface thread from hanging on a board that stopped answering.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "channel/channel_controller.h"

namespace zepsam {

// While alive, watches the calls the owning thread makes to one slot: once `grace` has passed,
// it resets the slot's bus every `period`, which makes a transfer pending on a stalled board
// fail instead of waiting for ever. Normal calls end long before the grace period and never see
// a reset. The destructor stops the watch.
class BusResetWatchdog {
public:
    BusResetWatchdog(zep::ChannelController& controller, std::chrono::milliseconds grace,
                     std::chrono::milliseconds period);
    ~BusResetWatchdog();
    BusResetWatchdog(const BusResetWatchdog&) = delete;
    BusResetWatchdog& operator=(const BusResetWatchdog&) = delete;

    int ResetsSent() const;

private:
    void Watch(std::chrono::milliseconds grace, std::chrono::milliseconds period);

    zep::ChannelController& controller_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    int resets_ = 0;
    std::thread watcher_;
};

}  // namespace zepsam
