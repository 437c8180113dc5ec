// SPDX-License-Identifier: LGPL-2.1-or-later
// The board watch on GStreamer's device monitor.
#include "serve/device_monitor_watch.h"

#include <cstring>
#include <utility>

namespace zep3d::serve {
namespace {

// The board number of a device of the zep3d provider; nothing for another provider's device.
bool BoardOf(GstDevice* device, uint32_t& board) {
    GstStructure* properties = gst_device_get_properties(device);
    if (properties == nullptr) return false;
    const gchar* api = gst_structure_get_string(properties, "device.api");
    guint number = 0;
    // The provider's name is checked first, so a webcam that passes the monitor's filter is turned
    // away here. The text belongs to the structure, so it is compared before the free below.
    const bool ours = api != nullptr && std::strcmp(api, "zep3d") == 0 &&
                      gst_structure_get_uint(properties, "zep3d.board", &number);
    gst_structure_free(properties);
    board = number;
    return ours;
}

}  // namespace

DeviceMonitorWatch::DeviceMonitorWatch(GMainContext* context, BoardsHere boardsHere)
    : boardsHere_(std::move(boardsHere)), monitor_(gst_device_monitor_new()) {
    GstCaps* raw = gst_caps_new_empty_simple("video/x-raw");
    // The filter narrows by class and caps only, so other raw video sources pass too; BoardOf
    // sorts those out.
    gst_device_monitor_add_filter(monitor_, "Video/Source", raw);
    gst_caps_unref(raw);
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    busWatch_ = gst_bus_create_watch(bus);
    // The cast is needed because a bus source calls its callback with the bus and message. It
    // holds a bare pointer to this watch, so Stop must destroy the source before the watch goes.
    g_source_set_callback(busWatch_, reinterpret_cast<GSourceFunc>(OnMessage), this, nullptr);
    g_source_attach(busWatch_, context);
    gst_object_unref(bus);
    started_ = gst_device_monitor_start(monitor_) != FALSE;
}

DeviceMonitorWatch::~DeviceMonitorWatch() {
    Stop();
    gst_object_unref(monitor_);
}

std::vector<uint32_t> DeviceMonitorWatch::Boards() const {
    std::vector<uint32_t> boards;
    GList* devices = gst_device_monitor_get_devices(monitor_);
    for (GList* item = devices; item != nullptr; item = item->next) {
        uint32_t board = 0;
        if (BoardOf(GST_DEVICE(item->data), board)) boards.push_back(board);
    }
    // The list and a reference to each device are the caller's, so both are released.
    g_list_free_full(devices, gst_object_unref);
    return boards;
}

// May be called again, as the destructor does: the cleared pointer and flag make a second call do
// nothing.
void DeviceMonitorWatch::Stop() {
    if (busWatch_ != nullptr) {
        g_source_destroy(busWatch_);
        g_source_unref(busWatch_);
        busWatch_ = nullptr;
    }
    if (started_) gst_device_monitor_stop(monitor_);
    started_ = false;
}

// On the server's main context: a board came or went, so the boards here are told again.
gboolean DeviceMonitorWatch::OnMessage(GstBus*, GstMessage* message, gpointer self) {
    auto& watch = *static_cast<DeviceMonitorWatch*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_DEVICE_ADDED:
        case GST_MESSAGE_DEVICE_REMOVED:
            // Tells the whole list, not the one change: two boards arriving give two calls, and a
            // repeated list must do no harm.
            watch.boardsHere_(watch.Boards());
            break;
        default:
            break;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace zep3d::serve
