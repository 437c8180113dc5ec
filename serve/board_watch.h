// SPDX-License-Identifier: LGPL-2.1-or-later
// Which boards are here. A board watch tells the server the boards again each time they may
// have changed; the one in use is on GStreamer's device monitor (device_monitor_watch.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zep3d::serve {

// Takes the boards here; a watch calls it on the server's main context.
using BoardsHere = std::function<void(const std::vector<uint32_t>& boards)>;

// Watches from its construction, which names the main context and the BoardsHere, until Stop.
class BoardWatch {
public:
    virtual ~BoardWatch() = default;
    // Stops watching.
    virtual void Stop() = 0;
};

}  // namespace zep3d::serve
