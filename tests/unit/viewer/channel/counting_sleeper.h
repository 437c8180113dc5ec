// SPDX-License-Identifier: LGPL-2.1-or-later
// A sleeper for controller tests: counts and records the pauses instead of sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>

#include "viewer/channel/sleeper.h"

namespace zep3d::viewer::test {

class CountingSleeper final : public Sleeper {
public:
    std::atomic<int> pauses{0};
    // Runs at each pause with the number of pauses so far (for cancelling mid-wait).
    std::function<void(int)> onPause;

    void Pause(std::chrono::milliseconds length, std::stop_token) override {
        {
            std::lock_guard lock(mutex_);
            lengths_.insert(length);
        }
        const int count = ++pauses;
        if (onPause) {
            onPause(count);
        }
    }

    // The distinct pause lengths asked for so far.
    std::set<std::chrono::milliseconds> Lengths() const {
        std::lock_guard lock(mutex_);
        return lengths_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::chrono::milliseconds> lengths_;
};

}  // namespace zep3d::viewer::test
