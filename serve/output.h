// SPDX-License-Identifier: LGPL-2.1-or-later
// Where the server's words go: the lines its user reads, and its log.
#pragma once

#include <functional>
#include <string>

namespace zep3d::serve {

struct Output {
    std::function<void(const std::string&)> say;  // what the user reads: addresses, ready
    std::function<void(const std::string&)> log;   // events and refusals
};

}  // namespace zep3d::serve
