// SPDX-License-Identifier: LGPL-2.1-or-later
// Board holders on POSIX: one small shared-memory object of the user per board and mode, there
// while the mode is held. Its holder keeps an open file description lock on its first byte (the
// system drops it with the holder's process, and it excludes other descriptors of the same
// process too), writes "PID PROGRAM BOARD" into it, and removes it when it gives the mode back; a
// holder that ended without that leaves it, unlocked, naming itself. Windows has no claims yet:
// nothing is checked across processes there.
#include "wire/board_owner.h"

#include "wire/name_hash.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace zep3d::wire {

std::string DescribeHolder(const BoardHolder& holder) {
    return (holder.program.empty() ? std::string("a program") : holder.program) + " (pid " +
           std::to_string(holder.pid) + (holder.alive ? ")" : ", ended)");
}

#ifdef _WIN32

std::optional<std::string> EntryIdentity(const struct stat&) { return std::nullopt; }

OwnerClaim::Outcome OwnerClaim::Take(const std::string&, uint32_t, uint32_t,
                                     std::unique_ptr<OwnerClaim>&) {
    return Outcome::kUnavailable;
}

OwnerClaim::~OwnerClaim() = default;

std::optional<BoardHolder> FindHolder(const std::string&, uint32_t) { return std::nullopt; }

#else

namespace {

// A record: "PID PROGRAM BOARD\n", the program's name as the system shows it, bounded.
constexpr size_t kRecordSize = 64;

std::string ObjectName(const std::string& identity, uint32_t mode) {
    const uint64_t hash = NameHash64(identity);  // 64 bits: boards never share a claim
    char name[96];
    std::snprintf(name, sizeof name, "/ZEP3D_HOLDER.%u.%016llx.%u", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(hash), mode);
    return name;
}

// Another user's object, or one others may write, would let them pose as a board's holder.
bool Trusted(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

struct flock FirstByte(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fl;  // l_pid 0, as open file description locks require
}

std::string ProgramName() {
    char name[32] = {};
    std::FILE* comm = std::fopen("/proc/self/comm", "r");
    if (comm != nullptr) {
        if (std::fgets(name, sizeof name, comm) == nullptr) name[0] = '\0';
        std::fclose(comm);
    }
    std::string text = name;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == ' ' || c < 0x20) c = '_';  // one word in the record
    }
    return text;
}

// Whether `fd` is still the object that `name` names (a holder that gave the mode back removed
// the one it held, perhaps after this process opened it).
bool StillNamed(int fd, const std::string& name) {
    const int named = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (named < 0) return false;
    struct stat mine {
    }, now{};
    const bool same = fstat(fd, &mine) == 0 && fstat(named, &now) == 0 &&
                      mine.st_ino == now.st_ino && mine.st_dev == now.st_dev;
    close(named);
    return same;
}

}  // namespace

std::optional<std::string> EntryIdentity(const struct stat& entry) {
    // With the time the node was made (its status change time, to the nanosecond): a number
    // the system gives again later (an inode, a USB device number) names another board then.
    const std::string made =
        std::to_string(entry.st_ctim.tv_sec) + "." + std::to_string(entry.st_ctim.tv_nsec);
    if (S_ISSOCK(entry.st_mode)) {
        return "socket " + std::to_string(entry.st_dev) + ":" + std::to_string(entry.st_ino) +
               " made " + made;
    }
    if (S_ISCHR(entry.st_mode)) return "usb " + std::to_string(entry.st_rdev) + " made " + made;
    return std::nullopt;
}

OwnerClaim::Outcome OwnerClaim::Take(const std::string& identity, uint32_t mode, uint32_t board,
                                     std::unique_ptr<OwnerClaim>& claim) {
    const std::string name = ObjectName(identity, mode);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        if (attempt == 8) return Outcome::kUnavailable;  // removed under us again and again
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return Outcome::kUnavailable;
        if (!Trusted(fd)) {
            close(fd);
            return Outcome::kUnavailable;
        }
        struct flock fl = FirstByte(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            const int error = errno;
            close(fd);
            return error == EAGAIN || error == EACCES ? Outcome::kHeld : Outcome::kUnavailable;
        }
        if (!StillNamed(fd, name)) {
            close(fd);
            fd = -1;
        }
    }
    char record[kRecordSize] = {};
    std::snprintf(record, sizeof record, "%u %s %u\n", static_cast<unsigned>(getpid()),
                  ProgramName().c_str(), static_cast<unsigned>(board));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, record, std::strlen(record), 0) < 0) {
        // The claim stands; only its record is missing.
    }
    claim.reset(new OwnerClaim(fd, name));
    return Outcome::kClaimed;
}

OwnerClaim::~OwnerClaim() {
    shm_unlink(name_.c_str());  // while still locked: nobody holds what is removed
    close(fd_);                 // the lock goes with the last descriptor of its description
}

std::optional<BoardHolder> FindHolder(const std::string& identity, uint32_t mode) {
    const std::string name = ObjectName(identity, mode);
    const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return std::nullopt;
    if (!Trusted(fd)) {
        close(fd);
        return std::nullopt;
    }
    char record[kRecordSize] = {};
    const ssize_t got = pread(fd, record, sizeof record - 1, 0);
    struct flock fl = FirstByte(F_WRLCK);
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    close(fd);
    BoardHolder holder;
    char program[kRecordSize] = {};
    unsigned pid = 0, board = 0;
    if (got <= 0 || std::sscanf(record, "%u %63s %u", &pid, program, &board) < 1) {
        if (!held) return std::nullopt;
    }
    holder.pid = pid;
    holder.board = board;
    holder.program = program;
    holder.alive = held;
    return holder;
}

#endif

}  // namespace zep3d::wire
