// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounds the calls into a build: the library has no time-outs, so a board that stalls would hold
// a call forever. While a call is watched, a watchdog thread aborts it with the build's bus reset
// once its time is up, the program is interrupted or the watchdog is cancelled, and again every
// reset period while it stays stuck. Every front end bounds its board calls with it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "library.h"

namespace zep3d::client {

class CallWatchdog {
public:
    enum class Reason { kNone, kTimedOut, kInterrupted, kCancelled };

    // `interrupted` is polled (every few milliseconds) while a call is watched; it may be empty.
    // A call that stays stuck is reset again every `resetPeriod` (a reset that came between two
    // transfers of one call does not free the next one).
    CallWatchdog(const Library& library, std::function<bool()> interrupted,
                 std::chrono::milliseconds resetPeriod = std::chrono::milliseconds{20});
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

    // Watches the calls made while the returned guard lives; `limit` empty: no time bound, only
    // interruption. Guards do not nest.
    class Watch {
    public:
        explicit Watch(CallWatchdog& dog) : dog_(dog) {}
        ~Watch() { dog_.Disarm(); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        CallWatchdog& dog_;
    };
    [[nodiscard]] Watch Arm(std::optional<std::chrono::milliseconds> limit);

    // Why the watchdog aborted a call, until the next Arm.
    Reason Fired() const { return fired_.load(std::memory_order_acquire); }
    // Bus resets sent since the last Arm.
    int ResetsSent() const;

    // Cancels for a flush or a pause of the program: pauses end at once, and a watched call still
    // running `grace` after the cancel is aborted (a transfer in progress usually ends well before,
    // so the board stays in step). Until Resume, every watched call is aborted after the grace.
    void Cancel(std::chrono::milliseconds grace);
    void Resume();
    bool Cancelled() const;
    // Sleeps for `duration`; false, as soon as it happens, when the watchdog is cancelled or the
    // program interrupted.
    bool Pause(std::chrono::steady_clock::duration duration);

private:
    using Clock = std::chrono::steady_clock;
    void Disarm();
    void Run();
    // Why to reset now, if at all (called with the lock held).
    Reason DueReason(Clock::time_point now);

    const Library& library_;
    std::function<bool()> interrupted_;
    const std::chrono::milliseconds resetPeriod_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    uint64_t arms_ = 0;
    std::optional<Clock::time_point> deadline_;
    std::optional<Clock::time_point> lastReset_;
    int resets_ = 0;
    std::atomic<Reason> fired_{Reason::kNone};
    bool cancelled_ = false;
    Clock::time_point cancelledAt_{};
    std::chrono::milliseconds cancelGrace_{0};
    bool stopping_ = false;
    // A plain thread and condition variable: the stop-token waits of the Windows build's
    // run-time library can miss their wake-up, which left the destructor's join waiting for good.
    std::thread thread_;  // last: starts after every member it reads exists
};

// A watchdog armed for as long as it lives: the board calls of a scope get `grace` together,
// then the bus is reset every `period` until the scope ends.
class ScopedCallWatch {
public:
    ScopedCallWatch(const Library& library, std::chrono::milliseconds grace,
                    std::chrono::milliseconds period)
        : dog_(library, {}, period), watch_(dog_.Arm(grace)) {}
    int ResetsSent() const { return dog_.ResetsSent(); }

private:
    CallWatchdog dog_;
    CallWatchdog::Watch watch_;
};

}  // namespace zep3d::client
