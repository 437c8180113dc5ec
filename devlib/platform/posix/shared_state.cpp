// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared board table and named lock: a POSIX shared-memory block per build, user and board space
// (device directory or simulator), zeroed by the first process that loads the build and removed
// by the last one.
//
// Who is "first" and "last" is decided with fcntl record locks on the block itself, which the
// system drops when a process dies, so a crash never leaves the table stale:
//   byte 0: guard, held exclusively while a process attaches or detaches;
//   byte 1: presence, held shared by every process that has the build loaded.
// A process that gets the presence byte exclusively (without waiting) is alone.
#include "devlib/src/shared_state.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devlib/port/simulator_port.h"
#include "devlib/src/slot.h"
#include "wire/device_folder.h"
#include "wire/name_hash.h"

namespace zep3d::lib {
namespace {

struct SharedBlock {
    pthread_mutex_t mutex;
    SharedTable table;
};

bool RangeLock(int fd, short type, off_t start, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl);
    } while (rc != 0 && errno == EINTR && wait);
    return rc == 0;
}

class SharedState {
public:
    SharedState() {
        std::snprintf(name_, sizeof name_, "/ZEP3D%u_RES.%u.%s", SlotNumber(),
                      static_cast<unsigned>(getuid()), BoardSpaceKey().c_str());
        Attach();
    }
    ~SharedState() { Detach(); }

    SharedTable& Table() { return block_ ? block_->table : local_.table; }
    uint32_t Error() const { return error_; }
    const char* Name() const { return name_; }

    uint32_t lock() {
        if (!block_) return 0;
        int rc = pthread_mutex_lock(&block_->mutex);
        // The previous holder died: its change of the table is whole (word writes), go on.
        if (rc == EOWNERDEAD) rc = pthread_mutex_consistent(&block_->mutex);
        return static_cast<uint32_t>(rc);
    }
    void unlock() {
        if (block_) pthread_mutex_unlock(&block_->mutex);
    }

    // A forked child has the build loaded too, but record locks are not inherited.
    void RejoinAfterFork() {
        if (fd_ >= 0) RangeLock(fd_, F_RDLCK, 1, true);
    }

private:
    void Attach() {
        fd_ = shm_open(name_, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return Fail(errno);
        struct stat st {};
        // Refuse a block that another user made or opened up: it would let them steer our boards.
        if (fstat(fd_, &st) != 0) return Fail(errno);
        if (st.st_uid != getuid() || (st.st_mode & 077) != 0) return Fail(EACCES);
        if (!RangeLock(fd_, F_WRLCK, 0, true)) return Fail(errno);
        bool alone = RangeLock(fd_, F_WRLCK, 1, false);
        if (alone && ftruncate(fd_, 0) != 0) return FailLocked(errno);  // drop stale contents
        if (ftruncate(fd_, sizeof(SharedBlock)) != 0) return FailLocked(errno);
        void* p = mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED) return FailLocked(errno);
        block_ = static_cast<SharedBlock*>(p);
        if (alone) InitMutex();
        RangeLock(fd_, F_RDLCK, 1, true);  // presence: shared from now on
        RangeLock(fd_, F_UNLCK, 0, true);
    }

    void InitMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&block_->mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }

    void Detach() {
        if (fd_ < 0) return;
        RangeLock(fd_, F_WRLCK, 0, true);
        bool last = RangeLock(fd_, F_WRLCK, 1, false);
        if (block_) munmap(block_, sizeof(SharedBlock));
        block_ = nullptr;
        if (last) shm_unlink(name_);
        close(fd_);  // drops every record lock of this process on the block
        fd_ = -1;
    }

    void FailLocked(int err) {
        RangeLock(fd_, F_UNLCK, 0, true);
        Fail(err);
    }
    void Fail(int err) {
        error_ = static_cast<uint32_t>(err ? err : EIO);
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    char name_[96] = {};
    int fd_ = -1;
    SharedBlock* block_ = nullptr;
    SharedBlock local_{};
    uint32_t error_ = 0;
};

// Attached when the build is loaded, detached when it is unloaded.
SharedState& State() {
    static SharedState instance;
    return instance;
}

[[gnu::constructor]] void AttachAtLoad() {
    State();
    pthread_atfork(nullptr, nullptr, [] { State().RejoinAfterFork(); });
}

}  // namespace

std::string BoardSpaceKey() {
    const std::string text = SimulatorRequested()
                                 ? std::string("simulator ") + std::getenv("ZEP3D_SIMULATOR")
                                 : wire::DeviceDirectory().value_or("");
    // Boards of different spaces are different boards.
    const uint32_t hash = wire::NameHash32(text);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", hash);
    return buf;
}

SharedTable& GetSharedTable() { return State().Table(); }
uint32_t NamedLockError() { return State().Error(); }
uint32_t LockNamed() { return State().lock(); }
void UnlockNamed() { State().unlock(); }
const char* SharedBlockName() { return State().Name(); }

}  // namespace zep3d::lib
