// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamApp.
#include "zepsam_app.h"

#include "client/call_watchdog.h"
#include "zepsam_dlg.h"

namespace zep3d::viewer {

// Runs the viewer from start to exit: it probes the slots, shows the main dialog until it ends,
// then closes the first controller if it is still open. Probing must come first, so that the
// dialog starts with the presence flags settled.
CZEPsamApp::CZEPsamApp(ViewerEnvironment environment) : env_(std::move(environment)) {}

void CZEPsamApp::ProbeSlots() {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        ChannelController& controller = *env_.controllers[slot - 1];
        // Lives until the end of the loop body, so it covers both the open and the close.
        zep3d::client::ScopedCallWatch watchdog(controller.Exports(), env_.timings.boardCallGrace,
                                                env_.timings.busResetPeriod);
        controller.SetBoardNo(static_cast<uint32_t>(slot));
        controller.SetPresent(true);
        // A failed open skips the close, and either failure marks the slot absent.
        if (controller.Open() != ZEP3D_OK || controller.Close() != ZEP3D_OK) {
            controller.SetPresent(false);
        }
    }
}

bool CZEPsamApp::InitInstance() {
    ProbeSlots();
    CZEPsamDlg dialog(env_);
    (void)dialog.DoModal();  // Esc and the close box end it alike
    return false;
}

int CZEPsamApp::ExitInstance() {
    ChannelController& first = *env_.controllers[0];
    if (first.IsOpen()) {
        (void)first.Close();  // the process ends either way
    }
    return 0;
}

int CZEPsamApp::Run() {
    (void)InitInstance();
    return ExitInstance();
}

}  // namespace zep3d::viewer
