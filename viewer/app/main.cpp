// ZEPsam4: the viewer of up to four camera interface boards.
#include <QApplication>
#include <clocale>

#include "settings/settings_path.h"
#include "viewer/channel/monitoring_worker.h"
#include "viewer/channel/zep_control_instances.h"
#include "viewer/platform/qt_message_service.h"
#include "viewer/res/viewer_resources.h"
#include "zepsam_app.h"

namespace {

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

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the user's locale for the C library; the program's figures ("%.2f" in the
    // caption, register and version texts) are written with a point whatever the desktop's
    // language, so numbers keep the C conventions.
    std::setlocale(LC_NUMERIC, "C");
    zep3d::viewer::ui::QtMessageService messages;
    zep3d::viewer::InstallMessageService(&messages);
    zep3d::viewer::CZEPsamApp app(ProgramEnvironment());
    const int exitCode = app.Run();
    zep3d::viewer::InstallMessageService(
        nullptr);  // no worker runs any more: the dialog ended them
    return exitCode;
}
