// SPDX-License-Identifier: LGPL-2.1-or-later
// Message boxes of the viewer: one service, an OK button, callable from any thread.
#pragma once

#include <stop_token>
#include <string>

namespace zep3d::viewer {

// The window layer implements this with real modal boxes titled with the program's file name; a
// box asked for by a worker thread is shown by the user-interface thread while the worker waits.
// Tests install a sink that records the text and answers at once.
class MessageService {
public:
    virtual ~MessageService() = default;

    // Shows `text` and returns when the operator has closed the box.
    void Show(const std::string& text) { Present(text, std::stop_token{}); }
    // As above, but the box is closed (or never opened) once `dismiss` is requested: this is how
    // a worker that must be ended is freed from a box it waits on.
    void Show(const std::string& text, std::stop_token dismiss) { Present(text, dismiss); }

protected:
    virtual void Present(const std::string& text, std::stop_token dismiss) = 0;
};

// The process-wide service the channel controllers talk to. It forwards to the service installed
// by the window layer (or by a test); until one is installed, messages are dropped.
MessageService& ProcessMessageService();

// Installs `service` (borrowed; it must outlive its installation) or, with null, drops messages
// again. Install before any worker thread runs.
void InstallMessageService(MessageService* service);

}  // namespace zep3d::viewer
