// What the viewer's dialogs are given: the slot controllers, the settings file, messages, timings.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "channel/channel_controller.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "settings_path.h"

namespace zepsam {

// The pauses and bounds of monitoring on the user-interface thread. The program uses the
// defaults; tests shorten them.
struct MonitoringTimings {
    std::chrono::milliseconds endPollPause{100};  // between looks at a stopping worker
    int endPolls = 52;  // looks before the worker is ended (the last one does not count)
    std::chrono::milliseconds abortBound{2000};      // one try of the controller's abort
    std::chrono::milliseconds restartPause{500};     // after a stop when monitoring is switched off
    std::chrono::milliseconds boardCallGrace{2000};  // board calls of the user-interface thread
    std::chrono::milliseconds busResetPeriod{100};   // ... then reset the bus this often
    int renderPeriodMs = 1;
    int ratePeriodMs = 4000;
};

struct ViewerEnvironment {
    // Slot 1 to 4 at index 0 to 3; borrowed, they outlive the dialogs.
    std::array<zep::ChannelController*, 4> controllers{};
    SettingsPath settingsPath;
    zep::MessageService* messages = nullptr;
    const zep::ui::StringTable* strings = nullptr;
    std::string productVersion;
    MonitoringTimings timings;
};

}  // namespace zepsam
