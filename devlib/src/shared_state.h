// SPDX-License-Identifier: LGPL-2.1-or-later
// The board table and the named lock that every process using one build shares.
#pragma once

#include <cstdint>
#include <string>

namespace zep3d::lib {

inline constexpr unsigned kBoardTableSize = 8;  // board numbers 0..7 have entries

struct SharedTable {
    uint32_t recordIndexSize;
    uint32_t openMarksMode2[kBoardTableSize];
    uint32_t openMarksMode1[kBoardTableSize];
    uint32_t sequence[kBoardTableSize];
};

// The table of this build; a process-local stand-in when the shared block could not be made.
SharedTable& GetSharedTable();

// Whether the named lock exists for this process; 0 when it does, else the errno that kept the
// shared block from being created (the "lock cannot be created" case).
uint32_t NamedLockError();

// The named lock: one robust, process-shared mutex per build. A holder that dies hands the lock
// on to the next taker instead of blocking everyone. LockNamed gives 0 when the lock is taken
// (or there is none to take), else the system error that kept it.
uint32_t LockNamed();
void UnlockNamed();

// Which boards this process sees, as a short key that names the shared block: those of the
// simulator that ZEP3D_SIMULATOR names when the simulator port is asked for (whatever folder is
// set, so boards of one number on two simulators never share an open mark), else those of the
// device directory in use (named, or found by default). Taken once, when the build loads. On
// Windows, whose objects are named per build and session, it is the same for every board.
std::string BoardSpaceKey();

// Name of the shared block of this build for this user and board space (for diagnostics
// and tests).
const char* SharedBlockName();

}  // namespace zep3d::lib
