// SPDX-License-Identifier: LGPL-2.1-or-later
// Small helpers over UNIX stream sockets: listening at a path of any length, and reading and
// writing whole messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "boardsim/model/transfer_queue.h"

namespace zep3d::boardsim {

// A listening socket bound at `path` (non-blocking accept); -1 with `error` set on failure.
int ListenAt(const std::filesystem::path& path, std::string& error);
// Connects to the socket at `path`; -1 on failure (errno set).
int ConnectTo(const std::filesystem::path& path);
// Reads exactly `size` bytes; false at end of stream or on error.
bool ReadFully(int fd, void* data, size_t size);
// Writes `header` and then the segments; false when the peer is gone.
bool WriteAll(int fd, std::span<const uint8_t> header, const std::vector<Segment>& segments);

}  // namespace zep3d::boardsim
