// SPDX-License-Identifier: LGPL-2.1-or-later
// The access rules of the command line: who may watch, checked before anything is served.
#pragma once

#include <string>

#include "serve/options.h"

namespace zep3d::serve {

// Whether `address` is a loopback address (127.0.0.0/8, ::1, "localhost"). Host names other
// than localhost are not resolved: they count as reachable from the network.
bool IsLoopback(const std::string& address);

// The checks that need no network: both TLS files or neither, a password file with a user, and
// no bind beyond loopback without a user unless anonymous access was asked for. Empty when all
// is well, else the reason.
std::string CheckAccess(const Options& options);

}  // namespace zep3d::serve
