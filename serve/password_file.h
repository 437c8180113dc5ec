// SPDX-License-Identifier: LGPL-2.1-or-later
// The password file of --password-file.
#pragma once

#include <optional>
#include <string>

namespace zep3d::serve {

// Reads the password: the first line of a regular file that only its owner may read or write,
// of at most a few hundred bytes. Nothing on failure, with the reason in `error` (the password
// never appears in it).
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error);

}  // namespace zep3d::serve
