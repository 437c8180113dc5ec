// SPDX-License-Identifier: LGPL-2.1-or-later
// The boards' addresses, and the clients printed with them at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serve/options.h"
#include "serve/output.h"

namespace zep3d::serve {

// rtsp://HOST:PORT/boardN, or rtsps:// with TLS; HOST is the machine's name when bound to every
// address.
std::string BoardAddress(const Options& options, uint16_t port, uint32_t board);

// Says how low-latency clients (ffplay, VLC, gst-launch) watch the first of `boards`, with
// where a login goes; the password itself is never printed.
void SayClientHints(const Options& options, uint16_t port, const std::vector<uint32_t>& boards,
                    const Output& output);

}  // namespace zep3d::serve
