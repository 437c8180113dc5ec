// SPDX-License-Identifier: LGPL-2.1-or-later
// The Qt backend's window system: the application object and the message boxes.
#include <QApplication>
#include <clocale>

#include "viewer/platform/qt/qt_message_service.h"
#include "viewer/platform/window_system.h"

namespace zep3d::viewer::ui {

struct WindowSystem::Native {
    Native(int& argc, char** argv) : application(argc, argv) {}

    QApplication application;
    QtMessageService messages;
};

WindowSystem::WindowSystem(int& argc, char** argv) : native_(std::make_unique<Native>(argc, argv)) {
    // Qt takes the user's locale for the C library; the program's figures ("%.2f" in the
    // caption, register and version texts) are written with a point whatever the desktop's
    // language, so numbers keep the C conventions.
    std::setlocale(LC_NUMERIC, "C");
    InstallMessageService(&native_->messages);
}

WindowSystem::~WindowSystem() {
    InstallMessageService(nullptr);  // no worker runs any more: the dialogs ended them
}

}  // namespace zep3d::viewer::ui
