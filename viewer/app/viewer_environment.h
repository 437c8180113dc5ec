// SPDX-License-Identifier: LGPL-2.1-or-later
// What the viewer's dialogs are given: the slot controllers, the settings file, messages, timings.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "settings/settings_path.h"
#include "viewer/channel/channel_controller.h"
#include "viewer/channel/monitoring_session.h"
#include "viewer/channel/sleeper.h"
#include "viewer/platform/message_service.h"
#include "viewer/platform/string_table.h"

namespace zep3d::viewer {

// The session's pauses and bounds, and those of the user-interface thread's own. The program
// uses the defaults; tests shorten them.
struct MonitoringTimings : SessionTimings {
    std::chrono::milliseconds restartPause{500};  // after a stop when monitoring is switched off
    int renderPeriodMs = 1;
    int ratePeriodMs = 4000;
};

struct ViewerEnvironment {
    // Slot 1 to 4 at index 0 to 3; borrowed, they outlive the dialogs.
    std::array<ChannelController*, 4> controllers{};
    settings::SettingsPath settingsPath;
    MessageService* messages = nullptr;
    const ui::StringTable* strings = nullptr;
    std::string productVersion;
    MonitoringTimings timings;
    // Pauses of the monitoring stop; borrowed. Real time unless a test counts them.
    Sleeper* sleeper = &SystemSleeper::Instance();
};

}  // namespace zep3d::viewer
