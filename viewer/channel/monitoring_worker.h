// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitoring workers: one thread per present board slot, fetching frames into its ring.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "viewer/channel/channel_controller.h"
#include "viewer/channel/double_buffer.h"

namespace zep3d::viewer {

inline constexpr int kSlotCount = 4;

// What the main dialog shares with its workers. The dialog owns it; the workers borrow it while
// they run.
struct MonitoringShared {
    // Set by the user-interface thread before the workers start and cleared first thing at the
    // stop; cleared by a worker whose stream cannot start (after it set the error flag).
    std::atomic<bool> run{false};
    // Set by a failing worker, cleared by the user-interface thread at each start.
    std::atomic<bool> error{false};
    std::array<CDoubleBuffer, kSlotCount> rings;
    std::array<ChannelController*, kSlotCount> controllers{};
    // Written by the user-interface thread only while no worker runs; read once at thread start.
    int32_t monitorTimeout = 0;
    uint32_t cutX = 0;
    uint32_t cutY = 0;
    uint32_t cutWidth = 0;
    uint32_t cutHeight = 0;
    // Read again for every frame, so the dialog may change it while the workers run.
    std::array<std::atomic<int32_t>, kSlotCount> pictureType{};
};

// The worker of slot 1 to 4: starts the slot's stream and fetches frames into the slot's ring
// until the run flag is cleared or a fetch fails. Shows no message of its own. Always 0.
uint32_t RunMonitorWorker(MonitoringShared& shared, int slot);

// The four thread entry points, one per slot, each taking the shared state.
uint32_t MonitorThreadProc1(void* shared);
uint32_t MonitorThreadProc2(void* shared);
uint32_t MonitorThreadProc3(void* shared);
uint32_t MonitorThreadProc4(void* shared);

}  // namespace zep3d::viewer
