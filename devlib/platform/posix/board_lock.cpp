// SPDX-License-Identifier: LGPL-2.1-or-later
// Board locks on POSIX: one byte each of a shared-memory object of the user, locked with open
// file description locks. Each build opens the object for itself, so two builds in one process
// exclude each other as two processes do; the kernel drops a dead process's locks. Threads of
// one build share its descriptor, so a mutex per lock orders them first. The object holds no
// data: it is never emptied or removed.
#include "devlib/src/board_lock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace zep3d::lib {
namespace {

class BoardLocks {
public:
    BoardLocks() {
        char name[64];
        std::snprintf(name, sizeof name, "/ZEP3D_BOARDS.%u", static_cast<unsigned>(getuid()));
        fd_ = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat st {};
        // Another user's object (or one opened up to others) would let them hold our boards.
        if (fd_ >= 0 && (fstat(fd_, &st) != 0 || st.st_uid != getuid() || (st.st_mode & 077))) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~BoardLocks() {
        if (fd_ >= 0) close(fd_);
    }

    uint32_t Lock(uint32_t index) {
        threads_[index].lock();
        if (fd_ < 0) return 0;
        struct flock fl = Range(index, F_WRLCK);
        int rc;
        do {
            rc = fcntl(fd_, F_OFD_SETLKW, &fl);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            threads_[index].unlock();
            return static_cast<uint32_t>(error);
        }
        return 0;
    }

    void Unlock(uint32_t index) {
        if (fd_ >= 0) {
            struct flock fl = Range(index, F_UNLCK);
            fcntl(fd_, F_OFD_SETLK, &fl);
        }
        threads_[index].unlock();
    }

private:
    static struct flock Range(uint32_t index, short type) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(index);
        fl.l_len = 1;
        return fl;  // l_pid stays 0, as open file description locks require
    }

    int fd_ = -1;
    std::array<std::mutex, kBoardLockCount> threads_;
};

BoardLocks& Locks() {
    static BoardLocks locks;
    return locks;
}

}  // namespace

uint32_t LockBoard(uint32_t index) { return Locks().Lock(index % kBoardLockCount); }
void UnlockBoard(uint32_t index) { Locks().Unlock(index % kBoardLockCount); }

}  // namespace zep3d::lib
