// SPDX-License-Identifier: LGPL-2.1-or-later
// The message box hand-off between threads.
#include "viewer/platform/box_hand_off.h"

#include <chrono>

namespace zep3d::viewer::ui {
namespace {

// How often a waiting asker looks at its dismiss request.
constexpr std::chrono::milliseconds kDismissPoll{10};

}  // namespace

void BoxHandOff::Run(const std::shared_ptr<BoxRequest>& request, std::stop_token dismiss) {
    if (dismiss.stop_requested()) return;
    // Waiting here would block the very thread that has to show the box.
    if (OnUiThread()) {
        ShowOnUiThread(request);
        return;
    }
    PostShow(request);
    std::unique_lock lock(request->mutex);
    while (!request->finished) {
        if (dismiss.stop_requested()) {
            // Set under the mutex before the close is posted, so ShowOnUiThread either sees it and
            // opens nothing, or has already gone on to the box that PostClose is for.
            request->dismissed = true;
            lock.unlock();
            PostClose(request);
            return;
        }
        request->changed.wait_for(lock, kDismissPoll);
    }
}

void BoxHandOff::ShowOnUiThread(const std::shared_ptr<BoxRequest>& request) {
    {
        std::lock_guard lock(request->mutex);
        if (request->dismissed) {
            // No notification is needed, as the asker stopped waiting when it set dismissed.
            request->finished = true;
            return;
        }
    }
    // Shown without the mutex, which the asker needs to take again after each short wait.
    ShowModal(*request);
    {
        std::lock_guard lock(request->mutex);
        request->finished = true;
    }
    request->changed.notify_all();
}

}  // namespace zep3d::viewer::ui
