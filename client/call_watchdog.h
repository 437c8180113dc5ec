// Bounds the calls into a build: the library has no time-outs, so a board that stalls would hold
// a call forever. While a call is watched, a watchdog thread aborts it with the build's bus reset
// once its time is up or the program is interrupted.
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
    enum class Reason { kNone, kTimedOut, kInterrupted };

    // `interrupted` is polled (every few milliseconds) while a call is watched; it may be empty.
    CallWatchdog(const Library& library, std::function<bool()> interrupted);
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
    Reason fired() const { return fired_.load(std::memory_order_acquire); }

private:
    void Disarm();
    void Run(std::stop_token stop);

    const Library& library_;
    std::function<bool()> interrupted_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool armed_ = false;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::atomic<Reason> fired_{Reason::kNone};
    std::jthread thread_;  // last: starts after every member it reads exists
};

}  // namespace zep3d::client
