// SPDX-License-Identifier: LGPL-2.1-or-later
// The gate between calls to open boards and enumerations: an enumeration waits for the calls
// under way and goes before the calls that come after it; a call made from inside a call never
// waits for an enumeration that waits for the outer one.
#include "client/board_traffic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace zep3d::client {
namespace {

using namespace std::chrono_literals;

// Whether `f` is still waiting after a while (so that it cannot have got through).
bool StillWaiting(std::future<void>& f) { return f.wait_for(100ms) == std::future_status::timeout; }

TEST(BoardTrafficTest, AnEnumerationRunsAloneAndBeforeLaterCalls) {
    BoardTraffic gate;
    std::atomic<int> order{0};
    int surveyAt = 0;
    int laterCallAt = 0;
    std::future<void> survey;
    std::future<void> laterCall;
    {
        BoardTraffic::CallHold streaming(gate);
        survey = std::async(std::launch::async, [&] {
            BoardTraffic::SurveyHold alone(gate);
            surveyAt = ++order;
        });
        ASSERT_TRUE(StillWaiting(survey));  // the call under way holds it out
        laterCall = std::async(std::launch::async, [&] {
            BoardTraffic::CallHold next(gate);
            laterCallAt = ++order;
        });
        ASSERT_TRUE(StillWaiting(laterCall));  // behind the waiting enumeration

        // The streaming thread's own nested call passes: it must not wait for itself.
        BoardTraffic::CallHold nested(gate);
    }
    survey.get();
    laterCall.get();
    EXPECT_EQ(surveyAt, 1);
    EXPECT_EQ(laterCallAt, 2);
}

TEST(BoardTrafficTest, CallsRunTogether) {
    BoardTraffic gate;
    BoardTraffic::CallHold first(gate);
    auto second = std::async(std::launch::async, [&] { BoardTraffic::CallHold other(gate); });
    EXPECT_EQ(second.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace zep3d::client
