// The watchdog that aborts a watched call with the build's bus reset.
#include "call_watchdog.h"

#include <utility>

namespace zep3d::client {
namespace {

// How often the interruption is looked at, and how often a stuck call is reset again (a reset
// that came between two transfers of one call does not free the next one).
constexpr std::chrono::milliseconds kPollStep{20};

}  // namespace

CallWatchdog::CallWatchdog(const Library& library, std::function<bool()> interrupted)
    : library_(library),
      interrupted_(std::move(interrupted)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

CallWatchdog::~CallWatchdog() {
    thread_.request_stop();
    changed_.notify_all();
}

CallWatchdog::Watch CallWatchdog::Arm(std::optional<std::chrono::milliseconds> limit) {
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        deadline_.reset();
        if (limit) deadline_ = std::chrono::steady_clock::now() + *limit;
        fired_.store(Reason::kNone, std::memory_order_release);
    }
    changed_.notify_all();
    return Watch(*this);
}

void CallWatchdog::Disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
}

void CallWatchdog::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!armed_) {
            changed_.wait(lock, stop, [this] { return armed_; });
            continue;
        }
        changed_.wait_for(lock, stop, kPollStep, [] { return false; });
        if (!armed_ || stop.stop_requested()) continue;
        Reason reason = Reason::kNone;
        if (interrupted_ && interrupted_()) {
            reason = Reason::kInterrupted;
        } else if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
            reason = Reason::kTimedOut;
        }
        if (reason == Reason::kNone) continue;
        // Release: whoever sees the failed call and reads fired() learns why it failed.
        fired_.store(reason, std::memory_order_release);
        lock.unlock();
        // Its result says nothing about the call it frees; the next round resets again if needed.
        (void)library_.BusReset();
        lock.lock();
    }
}

}  // namespace zep3d::client
