// SPDX-License-Identifier: LGPL-2.1-or-later
// ZEPsam4: the viewer of up to four camera interface boards.
#include "settings/settings_path.h"
#include "viewer/channel/monitoring_worker.h"
#include "viewer/channel/zep_control_instances.h"
#include "viewer/platform/window_system.h"
#include "viewer/res/viewer_resources.h"
#include "zepsam_app.h"

namespace {

// Assembles what the viewer depends on and runs it. The process-wide controllers, message service
// and string table are passed by pointer, so the application borrows them, while timings and
// sleeper keep their defaults.
zep3d::viewer::ViewerEnvironment ProgramEnvironment() {
    zep3d::viewer::ViewerEnvironment environment;
    for (int slot = 1; slot <= zep3d::viewer::kSlotCount; ++slot) {
        environment.controllers[slot - 1] = &ZepControlOfSlot(slot);
    }
    environment.settingsPath = zep3d::settings::ProcessSettingsPath();
    environment.messages = &zep3d::viewer::ProcessMessageService();
    environment.strings = &zep3d::viewer::res::ViewerStrings();
    environment.productVersion = zep3d::viewer::res::kProductVersion;
    return environment;
}

}  // namespace

// The window system is constructed before the application and, as locals are destroyed in reverse
// order, outlives it.
int main(int argc, char** argv) {
    zep3d::viewer::ui::WindowSystem windowSystem(argc, argv);
    zep3d::viewer::CZEPsamApp app(ProgramEnvironment());
    return app.Run();
}
