// SPDX-License-Identifier: LGPL-2.1-or-later
// Who may watch: the server's GstRTSPAuth (a TLS certificate, digest logins, basic ones only
// inside TLS), the role the mounts let watch, and the log line for a wrong login.
#pragma once

#include <optional>
#include <string>

#include "serve/options.h"
#include "serve/output.h"

typedef struct _GstRTSPAuth GstRTSPAuth;
typedef struct _GstRTSPMediaFactory GstRTSPMediaFactory;
typedef struct _GstRTSPServer GstRTSPServer;

namespace zep3d::serve {

// Whether `options` need a GstRTSPAuth: for a login, for TLS, or for both.
bool UsesAuth(const Options& options);

// The auth `options` ask for, with `password` for options.user. Null when the TLS certificate
// cannot be loaded, with the reason in `error`.
GstRTSPAuth* NewAuth(const Options& options, const std::optional<std::string>& password,
                     std::string& error);

// Lets whom the auth lets in (a login, or everyone over TLS without one) watch `factory`'s media.
void PermitViewers(GstRTSPMediaFactory* factory);

// Logs a wrong login once per connection, with the client's address; `output` outlives `server`.
void LogRefusedLogins(GstRTSPServer* server, const Output& output);

}  // namespace zep3d::serve
