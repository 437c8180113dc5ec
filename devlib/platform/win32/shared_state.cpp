// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared board table and named lock on Windows: a named file mapping backed by the paging file
// and a named mutex, one of each per build and session. The system zeroes a new mapping and
// removes it with its last handle, so the first process to load a build starts from a clean
// table and a crashed process leaves nothing stale behind.
#include "devlib/src/shared_state.h"

#include <windows.h>

#include <cstdio>

#include "devlib/src/slot.h"

namespace zep3d::lib {
namespace {

class SharedState {
public:
    SharedState() {
        std::snprintf(name_, sizeof name_, "ZEP3D%u_RES", SlotNumber());
        char tableName[64];
        std::snprintf(tableName, sizeof tableName, "ZEP3D%u_TABLE", SlotNumber());
        mutex_ = CreateMutexA(nullptr, FALSE, name_);
        if (!mutex_) {
            Fail();
            return;
        }
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(SharedTable), tableName);
        if (!mapping_) {
            Fail();
            return;
        }
        void* view = MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedTable));
        if (!view) {
            Fail();
            return;
        }
        table_ = static_cast<SharedTable*>(view);
    }
    ~SharedState() {
        if (table_) UnmapViewOfFile(table_);
        if (mapping_) CloseHandle(mapping_);
        if (mutex_) CloseHandle(mutex_);
    }

    SharedTable& Table() { return table_ ? *table_ : local_; }
    uint32_t Error() const { return error_; }
    const char* Name() const { return name_; }

    uint32_t lock() {
        if (!table_) return 0;
        // WAIT_ABANDONED: the previous holder died holding it and the lock is now ours; its
        // change of the table is whole (word writes), so go on.
        if (WaitForSingleObject(mutex_, INFINITE) == WAIT_FAILED) return GetLastError();
        return 0;
    }
    void unlock() {
        if (table_) ReleaseMutex(mutex_);
    }

private:
    void Fail() {
        error_ = GetLastError();
        if (error_ == 0) error_ = ERROR_GEN_FAILURE;
        if (mapping_) CloseHandle(mapping_);
        if (mutex_) CloseHandle(mutex_);
        mapping_ = mutex_ = nullptr;
    }

    char name_[32] = {};
    HANDLE mutex_ = nullptr;
    HANDLE mapping_ = nullptr;
    SharedTable* table_ = nullptr;
    SharedTable local_{};
    uint32_t error_ = 0;
};

SharedState& State() {
    static SharedState instance;
    return instance;
}

}  // namespace

// The session is the board space: its objects are named per session.
std::string BoardSpaceKey() { return "session"; }

SharedTable& GetSharedTable() { return State().Table(); }
uint32_t NamedLockError() { return State().Error(); }
uint32_t LockNamed() { return State().lock(); }
void UnlockNamed() { State().unlock(); }
const char* SharedBlockName() { return State().Name(); }

}  // namespace zep3d::lib
