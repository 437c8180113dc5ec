// SPDX-License-Identifier: LGPL-2.1-or-later
// The window system of the process: set up before the first dialog, with its message boxes.
#pragma once

#include <memory>

#include "viewer/platform/message_service.h"

namespace zep3d::viewer::ui {

// One per process, on the user-interface thread, living while dialogs run. It installs its
// message service as the process's (see InstallMessageService) and removes it again at its end.
class WindowSystem {
public:
    WindowSystem(int& argc, char** argv);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

}  // namespace zep3d::viewer::ui
