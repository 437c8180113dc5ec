// SPDX-License-Identifier: LGPL-2.1-or-later
// The device folder watch: a thread looks at the entries of the device folder twice a second
// and lists the boards again when they change.
#pragma once

#include <glib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "serve/board_watch.h"

namespace zep3d::serve {

class FolderWatch final : public BoardWatch {
public:
    // Starts the thread, which tells `boardsHere` on `context` each new list of the boards.
    FolderWatch(GMainContext* context, BoardsHere boardsHere);
    ~FolderWatch() override;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    void Stop() override;

private:
    void Loop();
    // Waits until the next look: false when stopped instead.
    bool WaitForNextLook();
    void Tell(std::vector<uint32_t> boards);

    GMainContext* context_;
    BoardsHere boardsHere_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace zep3d::serve
