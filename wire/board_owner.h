// SPDX-License-Identifier: LGPL-2.1-or-later
// Who holds a board open, for every build and process of one user. A board's open mode is held
// by at most one of them: the holder keeps a claim (a lock the system drops when the holder's
// process ends) and a record of its process id and program, which others read to say who holds
// the board. A record whose claim is gone names a holder that has ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

struct stat;

namespace zep3d::wire {

// What names a board of the device directory for every program, from its entry's status (as
// stat gives it, links followed): a socket by its device and inode, a USB device node by its
// device number, so that two links to one device are one board; each with the time the node
// was made, as the system gives those numbers again later. Nothing for other entries.
std::optional<std::string> EntryIdentity(const struct stat& entry);

struct BoardHolder {
    uint32_t pid = 0;
    std::string program;
    uint32_t board = 0;  // the board number the holder opened, 0 when not told
    bool alive = false;  // false: the holder ended without giving the board back
};

// "zep3d-serve (pid 4242)", or "zep3d-serve (pid 4242, ended)".
std::string DescribeHolder(const BoardHolder& holder);

class OwnerClaim {
public:
    enum class Outcome {
        kClaimed,      // `claim` holds the mode until it is destroyed
        kHeld,         // another build or process holds it
        kUnavailable,  // no claim can be made here: nothing is checked across processes
    };
    // Claims open mode `mode` of the board named `identity`, whose board number is `board`, for
    // this process.
    static Outcome Take(const std::string& identity, uint32_t mode, uint32_t board,
                        std::unique_ptr<OwnerClaim>& claim);
    ~OwnerClaim();
    OwnerClaim(const OwnerClaim&) = delete;
    OwnerClaim& operator=(const OwnerClaim&) = delete;

private:
    OwnerClaim(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    int fd_;
    std::string name_;
};

// Who holds (or last held) open mode `mode` of the board named `identity`; nothing when no
// program ever did.
std::optional<BoardHolder> FindHolder(const std::string& identity, uint32_t mode);

}  // namespace zep3d::wire
