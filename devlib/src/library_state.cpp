// SPDX-License-Identifier: LGPL-2.1-or-later
// Per-process state of one build and the guards that take its named lock.
#include "library_state.h"

#include <cstring>
#include <utility>

#include "shared_state.h"

namespace zep3d::lib {

// Keeps one state object per process and lets the other functions here work on it. The lock guards
// read its flags to decide whether there is a named lock to take, and ReleaseHold clears those
// flags when the last hold goes. The version text stays terminated because its last byte is never
// written.
ProcessState::ProcessState() { std::strncpy(version, kProductVersion, sizeof version - 1); }

const char* ProbeStepName(ProbeStep step) {
    switch (step) {
        case ProbeStep::kSharedTable:
            return "shared table";
        case ProbeStep::kLock:
            return "lock";
        case ProbeStep::kOpen:
            return "open";
        case ProbeStep::kStatusQuery:
            return "status query";
    }
    return "?";
}

ProcessState& Process() {
    // Built on the first call; C++ makes that initialisation thread-safe.
    static ProcessState state;
    return state;
}

// The flag is copied once, so the destructor unlocks exactly when this constructor locked, even if
// the flag changes in between.
ResourceLockGuard::ResourceLockGuard() : held_(Process().resourceLock) {
    if (held_) LockNamed();
}
ResourceLockGuard::~ResourceLockGuard() {
    if (held_) UnlockNamed();
}

TransferLockGuard::TransferLockGuard() : held_(Process().transferLock) {
    if (held_) LockNamed();
}
TransferLockGuard::~TransferLockGuard() {
    if (held_) UnlockNamed();
}

void ReplaceDeviceRecord(std::unique_ptr<DeviceRecord> next) {
    ProcessState& p = Process();
    std::unique_ptr<DeviceRecord> old;
    {
        std::lock_guard lock(p.handleMutex);
        old = std::exchange(p.device, std::move(next));
    }
}

void ReleaseHold() {
    ProcessState& p = Process();
    bool reachedZero;
    {
        ResourceLockGuard lock;
        if (p.openCount > 0) --p.openCount;
        reachedZero = p.openCount == 0;
    }
    // The flags are cleared only after the guard has ended. A count already at 0 stays there and
    // still clears them.
    if (reachedZero) {
        p.transferLock = false;
        p.resourceLock = false;
    }
}

}  // namespace zep3d::lib
