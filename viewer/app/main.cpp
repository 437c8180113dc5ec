// ZEPsam4: the viewer of up to four camera interface boards.
#include <QApplication>

#include <clocale>

#include "channel/zep_control_instances.h"
#include "channel/monitoring_worker.h"
#include "platform/qt_message_service.h"
#include "settings_path.h"
#include "viewer_resources.h"
#include "zepsam_app.h"

namespace {

zepsam::ViewerEnvironment ProgramEnvironment() {
    zepsam::ViewerEnvironment environment;
    for (int slot = 1; slot <= zepsam::kSlotCount; ++slot) {
        environment.controllers[slot - 1] = &ZepControlOfSlot(slot);
    }
    environment.settingsPath = zepsam::ProcessSettingsPath();
    environment.messages = &zep::ProcessMessageService();
    environment.strings = &zepsam::res::ViewerStrings();
    environment.productVersion = zepsam::res::kProductVersion;
    return environment;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the user's locale for the C library; the program's figures ("%.2f" in the
    // caption, register and version texts) are written with a point whatever the desktop's
    // language, so numbers keep the C conventions.
    std::setlocale(LC_NUMERIC, "C");
    zep::ui::QtMessageService messages;
    zep::InstallMessageService(&messages);
    zepsam::CZEPsamApp app(ProgramEnvironment());
    const int exitCode = app.Run();
    zep::InstallMessageService(nullptr);  // no worker runs any more: the dialog ended them
    return exitCode;
}
