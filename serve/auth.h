// SPDX-License-Identifier: LGPL-2.1-or-later
// Who may watch: TLS and logins.
#pragma once

namespace zep3d::serve {

// The role a login's token gives, which the mounts let watch.
inline constexpr const char* kRole = "viewer";

}  // namespace zep3d::serve
