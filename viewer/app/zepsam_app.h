// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamApp: the viewer from process start to end: board probe, main dialog, shut-down.
#pragma once

#include "viewer_environment.h"

namespace zep3d::viewer {

class CZEPsamApp {
public:
    explicit CZEPsamApp(ViewerEnvironment environment);

    // Probes slots 1 to 4 (each present if it opens and closes), then runs the main dialog
    // modally. false: the process ends when the dialog has closed.
    bool InitInstance();
    // Closes slot 1 if it is still open. 0.
    int ExitInstance();

    // InitInstance then ExitInstance: the process's exit code.
    int Run();

    // The probe alone: sets the present flag of every slot.
    void ProbeSlots();

    const ViewerEnvironment& Environment() const { return env_; }

private:
    ViewerEnvironment env_;
};

}  // namespace zep3d::viewer
