// SPDX-License-Identifier: LGPL-2.1-or-later
// Which boards are here. The server lists them once at start-up; then a board watch tells it
// the boards again each time they may have changed. The watch in use looks at the device folder
// (folder_watch.h); another, such as one on GStreamer's device monitor, can take its place
// behind BoardWatch.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zep3d::serve {

// The numbers of the boards the host layer lists now. False when it cannot list them now
// (while every library build drives a board): ask again later.
bool ListBoardsHere(std::vector<uint32_t>& boards);

// Takes the boards here; a watch calls it on the server's main context.
using BoardsHere = std::function<void(const std::vector<uint32_t>& boards)>;

// Watches from its construction, which names the main context and the BoardsHere, until Stop.
class BoardWatch {
public:
    virtual ~BoardWatch() = default;
    // Stops watching. Lists already handed to the main context may still arrive there.
    virtual void Stop() = 0;
};

}  // namespace zep3d::serve
