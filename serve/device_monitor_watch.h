// SPDX-License-Identifier: LGPL-2.1-or-later
// The board watch on GStreamer's device monitor: the boards are the devices of the "zep3d"
// device provider (class Video/Source); the monitor's bus tells when one comes or goes.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <vector>

#include "serve/board_watch.h"

namespace zep3d::serve {

class DeviceMonitorWatch final : public BoardWatch {
public:
    // Starts the monitor (which lists the boards before it returns) and tells `boardsHere` on
    // `context` each new list of the boards while it watches.
    DeviceMonitorWatch(GMainContext* context, BoardsHere boardsHere);
    ~DeviceMonitorWatch() override;
    DeviceMonitorWatch(const DeviceMonitorWatch&) = delete;
    DeviceMonitorWatch& operator=(const DeviceMonitorWatch&) = delete;

    // Whether the monitor could start: false when the device provider is missing.
    bool Started() const { return started_; }
    // The numbers of the boards the monitor shows now, in the provider's order.
    std::vector<uint32_t> Boards() const;
    void Stop() override;

private:
    static gboolean OnMessage(GstBus* bus, GstMessage* message, gpointer self);

    BoardsHere boardsHere_;
    GstDeviceMonitor* monitor_;
    GSource* busWatch_ = nullptr;
    bool started_ = false;
};

}  // namespace zep3d::serve
