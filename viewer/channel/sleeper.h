// SPDX-License-Identifier: LGPL-2.1-or-later
// The fixed pauses of the controller's poll loops, injectable so tests need not sleep.
#pragma once

#include <chrono>
#include <stop_token>

namespace zep3d::viewer {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Pauses for `duration`, or less when `interrupt` is requested meanwhile.
    virtual void Pause(std::chrono::milliseconds duration, std::stop_token interrupt) = 0;
};

// Real time: the pause ends early, within a few milliseconds of the interrupt's request.
class SystemSleeper final : public Sleeper {
public:
    static SystemSleeper& Instance();
    void Pause(std::chrono::milliseconds duration, std::stop_token interrupt) override;
};

}  // namespace zep3d::viewer
