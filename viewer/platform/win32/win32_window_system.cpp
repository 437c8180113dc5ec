// The Win32 backend's window system: common controls, the message boxes and the test hook.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "viewer/platform/win32/test_script.h"
#include "viewer/platform/win32/win32_message_service.h"
#include "viewer/platform/window_system.h"

namespace zep3d::viewer::ui {

struct WindowSystem::Native {
    Win32MessageService messages;
    std::unique_ptr<TestScript> script;
};

WindowSystem::WindowSystem(int& /*argc*/, char** /*argv*/) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    native_ = std::make_unique<Native>();
    InstallMessageService(&native_->messages);
    native_->script = TestScript::FromEnvironment();
}

WindowSystem::~WindowSystem() {
    InstallMessageService(nullptr);  // no worker runs any more: the dialogs ended them
}

}  // namespace zep3d::viewer::ui
