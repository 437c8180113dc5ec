// SPDX-License-Identifier: LGPL-2.1-or-later
// The hand-off of a message box between the thread that asks for it and the user-interface
// thread, the same for every backend: a box asked for on the user-interface thread is shown at
// once; one asked for by another thread is handed to the user-interface thread and the asking
// thread waits until the box is closed or its dismiss request comes. A dismissed box is closed,
// or never opened if the user-interface thread has not reached it. The asking thread looks at
// the dismiss request between short waits: no stop callback, whose wake-up a run-time library
// can miss.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace zep3d::viewer::ui {

// One box asked for. Backends derive from it to keep the handle of the box they open.
struct BoxRequest {
    explicit BoxRequest(std::string message) : text(std::move(message)) {}
    virtual ~BoxRequest() = default;

    const std::string text;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;   // the box was closed, or will never be opened
    bool dismissed = false;  // the asker no longer waits
};

class BoxHandOff {
public:
    virtual ~BoxHandOff() = default;

    // Shows the request's box and returns when it is closed or dismissed.
    void Run(const std::shared_ptr<BoxRequest>& request, std::stop_token dismiss);

protected:
    // On the user-interface thread: shows the box modally unless it was dismissed meanwhile.
    void ShowOnUiThread(const std::shared_ptr<BoxRequest>& request);

    virtual bool OnUiThread() const = 0;
    // Queue ShowOnUiThread, or the closing of the request's box if it is open, on the
    // user-interface thread; neither waits for that thread.
    virtual void PostShow(const std::shared_ptr<BoxRequest>& request) = 0;
    virtual void PostClose(const std::shared_ptr<BoxRequest>& request) = 0;
    // Shows the box modally, keeping its handle in the request while it is open.
    virtual void ShowModal(BoxRequest& request) = 0;
};

}  // namespace zep3d::viewer::ui
