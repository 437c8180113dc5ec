// SPDX-License-Identifier: LGPL-2.1-or-later
// The lock that belongs to a board: every request-and-answer exchange and every bulk transfer on
// a board runs under it, whatever build, process or thread sends it, so that two of them never
// interleave their command blocks and answers on the board's pipes. It is taken before the
// build's named lock, never the other way round, so that a program waiting for a busy board
// holds up none of its build's other boards; a holder never waits for another board's lock, so
// nothing can deadlock. A process that dies holding it blocks nobody.
//
// Boards are told apart by their identity (what the port says names the board: the device
// node, the socket, the simulator's board), hashed onto a fixed set of locks: two boards that
// share a lock only wait for each other now and then.
#pragma once

#include <cstdint>
#include <string>

#include "wire/name_hash.h"

namespace zep3d::lib {

inline constexpr uint32_t kBoardLockCount = 1024;

// The lock of the board named `identity`.
inline uint32_t BoardLockIndex(const std::string& identity) {
    return wire::NameHash32(identity) % kBoardLockCount;
}

// Takes and gives back lock `index`. LockBoard gives 0 when it is held (or when the shared
// locks could not be made, and exchanges go on as before), else the system error.
uint32_t LockBoard(uint32_t index);
void UnlockBoard(uint32_t index);

class BoardLockGuard {
public:
    explicit BoardLockGuard(uint32_t index) : index_(index), held_(LockBoard(index) == 0) {}
    ~BoardLockGuard() {
        if (held_) UnlockBoard(index_);
    }
    BoardLockGuard(const BoardLockGuard&) = delete;
    BoardLockGuard& operator=(const BoardLockGuard&) = delete;

private:
    uint32_t index_;
    bool held_;
};

}  // namespace zep3d::lib
