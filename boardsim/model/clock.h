// SPDX-License-Identifier: LGPL-2.1-or-later
// Time source of the board model, injectable so that tests control when frames come due.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zep3d::boardsim {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds Now() const = 0;
};

class SteadyClock : public Clock {
public:
    std::chrono::nanoseconds Now() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

// A clock that moves only when told; safe to advance from another thread.
class ManualClock : public Clock {
public:
    std::chrono::nanoseconds Now() const override {
        return std::chrono::nanoseconds(ticks_.load(std::memory_order_acquire));
    }
    void Advance(std::chrono::nanoseconds by) {
        ticks_.fetch_add(by.count(), std::memory_order_acq_rel);
    }

private:
    std::atomic<int64_t> ticks_{1'000'000'000};
};

}  // namespace zep3d::boardsim
