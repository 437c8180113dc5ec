// A sleeper for controller tests: counts the pauses instead of sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>

#include "channel/sleeper.h"

namespace zep::testing {

class CountingSleeper final : public Sleeper {
public:
    std::atomic<int> pauses{0};
    // Runs at each pause with the number of pauses so far (for cancelling mid-wait).
    std::function<void(int)> onPause;

    void Pause(std::chrono::milliseconds, std::stop_token) override {
        const int count = ++pauses;
        if (onPause) {
            onPause(count);
        }
    }
};

}  // namespace zep::testing
