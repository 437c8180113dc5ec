// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitoring worker.
#include "viewer/channel/monitoring_worker.h"

#include <thread>

namespace zep3d::viewer {

uint32_t RunMonitorWorker(MonitoringShared& shared, int slot) {
    ChannelController& controller = *shared.controllers[slot - 1];
    CDoubleBuffer& ring = shared.rings[slot - 1];
    controller.SetMonitorTimeout(shared.monitorTimeout);
    if (controller.IsPresent() && controller.StartMonitor(shared.cutX, shared.cutY, shared.cutWidth,
                                                          shared.cutHeight) != ZEP3D_OK) {
        // The error flag first: whoever sees the run flag cleared also sees why.
        shared.error.store(true, std::memory_order_seq_cst);
        shared.run.store(false, std::memory_order_seq_cst);
    }
    if (!shared.run.load()) {
        return 0;
    }
    do {
        CFrameData* item = ring.AcquireForWrite();
        if (item == nullptr) {
            // Both items wait for the render tick; let it run rather than burn the processor.
            std::this_thread::yield();
            continue;
        }
        const int32_t pictureType = shared.pictureType[slot - 1].load(std::memory_order_relaxed);
        if (controller.FetchFrame(*item, pictureType) != 1) {
            item->MarkFree();  // release: the render tick never sees a half-filled item
            shared.error.store(true);
            return 0;
        }
        item->MarkReady();  // release: the frame bytes are visible to the render tick
    } while (shared.run.load());
    return 0;
}

uint32_t MonitorThreadProc1(void* shared) {
    return RunMonitorWorker(*static_cast<MonitoringShared*>(shared), 1);
}
uint32_t MonitorThreadProc2(void* shared) {
    return RunMonitorWorker(*static_cast<MonitoringShared*>(shared), 2);
}
uint32_t MonitorThreadProc3(void* shared) {
    return RunMonitorWorker(*static_cast<MonitoringShared*>(shared), 3);
}
uint32_t MonitorThreadProc4(void* shared) {
    return RunMonitorWorker(*static_cast<MonitoringShared*>(shared), 4);
}

}  // namespace zep3d::viewer
