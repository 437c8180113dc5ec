// SPDX-License-Identifier: LGPL-2.1-or-later
// The watchdog that aborts a watched call with the build's bus reset.
#include "call_watchdog.h"

#include <algorithm>
#include <utility>

namespace zep3d::client {
namespace {

// How often the interruption is looked at.
constexpr std::chrono::milliseconds kPollStep{20};

}  // namespace

CallWatchdog::CallWatchdog(const Library& library, std::function<bool()> interrupted,
                           std::chrono::milliseconds resetPeriod)
    : library_(library),
      interrupted_(std::move(interrupted)),
      resetPeriod_(resetPeriod),
      thread_([this] { Run(); }) {}

CallWatchdog::~CallWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

CallWatchdog::Watch CallWatchdog::Arm(std::optional<std::chrono::milliseconds> limit) {
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        ++arms_;
        deadline_.reset();
        if (limit) deadline_ = Clock::now() + *limit;
        lastReset_.reset();
        resets_ = 0;
        fired_.store(Reason::kNone, std::memory_order_release);
    }
    changed_.notify_all();
    return Watch(*this);
}

void CallWatchdog::Disarm() {
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }
    changed_.notify_all();
}

int CallWatchdog::ResetsSent() const {
    std::lock_guard lock(mutex_);
    return resets_;
}

void CallWatchdog::Cancel(std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) cancelledAt_ = Clock::now();
        cancelled_ = true;
        cancelGrace_ = grace;
    }
    changed_.notify_all();
}

void CallWatchdog::Resume() {
    std::lock_guard lock(mutex_);
    cancelled_ = false;
}

bool CallWatchdog::Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool CallWatchdog::Pause(std::chrono::steady_clock::duration duration) {
    const Clock::time_point end = Clock::now() + duration;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (cancelled_ || stopping_) return false;
        // The interruption is a function of the front end: asked without the lock held.
        lock.unlock();
        if (interrupted_ && interrupted_()) return false;
        lock.lock();
        const Clock::time_point now = Clock::now();
        if (now >= end) return !cancelled_;
        // Short steps: an interruption is polled, not signalled.
        const Clock::time_point wake = interrupted_ ? std::min(end, now + kPollStep) : end;
        changed_.wait_until(lock, wake, [this] { return cancelled_ || stopping_; });
    }
}

CallWatchdog::Reason CallWatchdog::DueReason(Clock::time_point now) {
    if (lastReset_ && now < *lastReset_ + resetPeriod_) return Reason::kNone;
    if (cancelled_ && now >= cancelledAt_ + cancelGrace_) return Reason::kCancelled;
    if (interrupted_ && interrupted_()) return Reason::kInterrupted;
    if (deadline_ && now >= *deadline_) return Reason::kTimedOut;
    return Reason::kNone;
}

void CallWatchdog::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait(lock, [this] { return armed_ || stopping_; });
            continue;
        }
        // Wake when the next reset may be due, and often enough to see an interruption.
        std::optional<Clock::time_point> wake = deadline_;
        if (lastReset_)
            wake = std::max(wake.value_or(Clock::time_point::min()), *lastReset_ + resetPeriod_);
        if (interrupted_)
            wake = std::min(wake.value_or(Clock::time_point::max()), Clock::now() + kPollStep);
        if (cancelled_) {
            wake = std::min(wake.value_or(Clock::time_point::max()), cancelledAt_ + cancelGrace_);
            if (lastReset_) wake = std::max(*wake, *lastReset_ + resetPeriod_);
        }
        // An Arm, a Disarm or a cancel meanwhile starts the round again.
        const uint64_t arm = arms_;
        const bool wasCancelled = cancelled_;
        const auto rearmed = [this, arm, wasCancelled] {
            return stopping_ || !armed_ || arms_ != arm || cancelled_ != wasCancelled;
        };
        if (!wake) {
            changed_.wait(lock, rearmed);
            continue;
        }
        if (changed_.wait_until(lock, *wake, rearmed)) continue;
        const Clock::time_point now = Clock::now();
        const Reason reason = DueReason(now);
        if (reason == Reason::kNone) continue;
        // Release: whoever sees the failed call and reads Fired() learns why it failed.
        fired_.store(reason, std::memory_order_release);
        lastReset_ = now;
        ++resets_;
        lock.unlock();
        // Its result says nothing about the call it frees; the next round resets again if needed.
        (void)library_.BusReset();
        lock.lock();
    }
}

}  // namespace zep3d::client
