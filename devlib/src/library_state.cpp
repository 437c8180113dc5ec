// Per-process state of one build and the guards that take its named lock.
#include "library_state.h"

#include <cstring>
#include <utility>

#include "shared_state.h"

namespace zep3d::lib {

ProcessState::ProcessState() { std::strncpy(version, kProductVersion, sizeof version - 1); }

ProcessState& process() {
    static ProcessState state;
    return state;
}

ResourceLockGuard::ResourceLockGuard() : held_(process().resourceLock) {
    if (held_) lockNamed();
}
ResourceLockGuard::~ResourceLockGuard() {
    if (held_) unlockNamed();
}

TransferLockGuard::TransferLockGuard() : held_(process().transferLock) {
    if (held_) lockNamed();
}
TransferLockGuard::~TransferLockGuard() {
    if (held_) unlockNamed();
}

void replaceDeviceRecord(std::unique_ptr<DeviceRecord> next) {
    ProcessState& p = process();
    std::unique_ptr<DeviceRecord> old;
    {
        std::lock_guard lock(p.handleMutex);
        old = std::exchange(p.device, std::move(next));
    }
}

void releaseHold() {
    ProcessState& p = process();
    bool reachedZero;
    {
        ResourceLockGuard lock;
        if (p.openCount > 0) --p.openCount;
        reachedZero = p.openCount == 0;
    }
    if (reachedZero) {
        p.transferLock = false;
        p.resourceLock = false;
    }
}

}  // namespace zep3d::lib
