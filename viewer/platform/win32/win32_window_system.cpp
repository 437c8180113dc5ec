// SPDX-License-Identifier: LGPL-2.1-or-later
// The Win32 backend's window system: common controls, the message boxes and a test build's hook.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "viewer/platform/win32/test_hook.h"
#include "viewer/platform/win32/win32_message_service.h"
#include "viewer/platform/window_system.h"

namespace zep3d::viewer::ui {
namespace {

TestHookFactory registeredHook = nullptr;

}  // namespace

void RegisterTestHook(TestHookFactory factory) { registeredHook = factory; }

std::unique_ptr<TestHook> StartTestHook() {
    return registeredHook != nullptr ? registeredHook() : nullptr;
}

struct WindowSystem::Native {
    Win32MessageService messages;
    std::unique_ptr<TestHook> testHook;
};

WindowSystem::WindowSystem(int& /*argc*/, char** /*argv*/) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    native_ = std::make_unique<Native>();
    InstallMessageService(&native_->messages);
    native_->testHook = StartTestHook();
}

WindowSystem::~WindowSystem() {
    InstallMessageService(nullptr);  // no worker runs any more: the dialogs ended them
}

}  // namespace zep3d::viewer::ui
