// SPDX-License-Identifier: LGPL-2.1-or-later
// The gate between calls to open boards and enumerations.
#include "client/board_traffic.h"

namespace zep3d::client {
namespace {

// Calls this thread is inside, so that a call made from inside a call does not wait behind an
// enumeration that waits for the outer one.
thread_local int callsOfThisThread = 0;

}  // namespace

BoardTraffic::CallHold::CallHold(BoardTraffic& gate) : gate_(&gate) {
    if (callsOfThisThread++ > 0) {
        gate_ = nullptr;
        return;
    }
    std::unique_lock lock(gate.mutex_);
    gate.changed_.wait(lock, [&] { return !gate.surveying_ && gate.surveysWaiting_ == 0; });
    ++gate.calls_;
}

BoardTraffic::CallHold::~CallHold() {
    --callsOfThisThread;
    if (gate_ == nullptr) return;
    std::lock_guard lock(gate_->mutex_);
    if (--gate_->calls_ == 0) gate_->changed_.notify_all();
}

BoardTraffic::SurveyHold::SurveyHold(BoardTraffic& gate) : gate_(gate) {
    std::unique_lock lock(gate.mutex_);
    ++gate.surveysWaiting_;
    gate.changed_.wait(lock, [&] { return !gate.surveying_ && gate.calls_ == 0; });
    --gate.surveysWaiting_;
    gate.surveying_ = true;
}

BoardTraffic::SurveyHold::~SurveyHold() {
    std::lock_guard lock(gate_.mutex_);
    gate_.surveying_ = false;
    gate_.changed_.notify_all();
}

}  // namespace zep3d::client
