// SPDX-License-Identifier: LGPL-2.1-or-later
// Board locks on Windows: one named mutex per lock, made when first used and shared by every
// build and process of the session. A mutex belongs to a thread, so two builds in one process
// exclude each other as two processes do; a holder that dies leaves it abandoned, and the next
// waiter takes it.
#include "devlib/src/board_lock.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <mutex>

namespace zep3d::lib {
namespace {

class BoardLocks {
public:
    ~BoardLocks() {
        for (HANDLE handle : handles_) {
            if (handle) CloseHandle(handle);
        }
    }

    uint32_t Lock(uint32_t index) {
        HANDLE handle = Handle(index);
        if (!handle) return 0;  // no lock to take: exchanges go on as before
        // WAIT_ABANDONED: the previous holder died holding it, and it is now ours.
        if (WaitForSingleObject(handle, INFINITE) == WAIT_FAILED) return GetLastError();
        return 0;
    }

    void Unlock(uint32_t index) {
        if (HANDLE handle = Handle(index)) ReleaseMutex(handle);
    }

private:
    HANDLE Handle(uint32_t index) {
        std::lock_guard lock(mutex_);
        if (!handles_[index]) {
            char name[48];
            std::snprintf(name, sizeof name, "ZEP3D_BOARD_%04u", static_cast<unsigned>(index));
            handles_[index] = CreateMutexA(nullptr, FALSE, name);
        }
        return handles_[index];
    }

    std::mutex mutex_;
    std::array<HANDLE, kBoardLockCount> handles_{};
};

BoardLocks& Locks() {
    static BoardLocks locks;
    return locks;
}

}  // namespace

uint32_t LockBoard(uint32_t index) { return Locks().Lock(index % kBoardLockCount); }
void UnlockBoard(uint32_t index) { Locks().Unlock(index % kBoardLockCount); }

}  // namespace zep3d::lib
