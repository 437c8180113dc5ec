// SPDX-License-Identifier: LGPL-2.1-or-later
// How a command ends when it cannot do its job: a usage error (exit status 2), a board or
// library failure (1), or an interruption by the user (130, as a shell reports Ctrl-C).
#pragma once

#include <stdexcept>
#include <string>

namespace zep3d::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// Bad usage: unknown subcommand or option, a missing or malformed value, a number out of range.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the board, the library or a file: one line naming what failed and why.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user pressed Ctrl-C while work was under way.
class Interruption : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zep3d::tool
