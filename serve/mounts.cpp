// SPDX-License-Identifier: LGPL-2.1-or-later
// The mounts: one per board served, added and removed as boards come and go.
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serve/auth.h"
#include "serve/launch_line.h"
#include "serve/media_lifecycle.h"
#include "serve/serve_media.h"
#include "serve/server.h"

namespace zep3d::serve {

// Keeps the mount table in step with the boards present: UpdateMounts drops the mounts whose board
// is no longer listed, then adds one for each listed board that Wanted accepts and that has none
// yet. The table pairs a board number with its media factory. mountsMutex_ is held just while the
// table is read or written, not while the RTSP server or the media lifecycle is called. Once
// shutDown_ is set, UpdateMounts does nothing.
std::vector<uint32_t> Server::Mounts() const {
    std::lock_guard lock(mountsMutex_);
    std::vector<uint32_t> boards;
    for (const auto& [board, mount] : mounts_) boards.push_back(board);
    return boards;
}

bool Server::Wanted(uint32_t board) const {
    return options_.boards.empty() ||
           std::find(options_.boards.begin(), options_.boards.end(), board) !=
               options_.boards.end();
}

void Server::UpdateMounts(const std::vector<uint32_t>& boards, bool atStart) {
    if (shutDown_) return;
    // RemoveMount takes the same mutex and erases from the map being walked, so the boards to drop
    // are gathered first and removed once the lock is gone.
    std::vector<uint32_t> gone;
    {
        std::lock_guard lock(mountsMutex_);
        for (const auto& [board, mount] : mounts_) {
            if (std::find(boards.begin(), boards.end(), board) == boards.end()) {
                gone.push_back(board);
            }
        }
    }
    for (uint32_t board : gone) RemoveMount(board);
    for (uint32_t board : boards) {
        if (!Wanted(board)) continue;
        {
            std::lock_guard lock(mountsMutex_);
            if (mounts_.count(board) != 0) continue;
        }
        AddMount(board);
        output_.say(atStart ? Address(board) : "mounted " + Address(board));
    }
}

void Server::AddMount(uint32_t board) {
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, LaunchLine(board, options_).c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    gst_rtsp_media_factory_set_media_gtype(factory, ZEP3D_TYPE_SERVE_MEDIA);
    if (auth_ != nullptr) PermitViewers(factory);
    // Followed before the factory is mounted, so no client can get a media that the lifecycle has
    // not been told to follow.
    media_->Follow(factory, board);
    GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
    // Adding a factory takes over the reference passed in, hence the extra one; the first stays
    // with mounts_ until RemoveMount drops it.
    gst_rtsp_mount_points_add_factory(points, ("/board" + std::to_string(board)).c_str(),
                                      GST_RTSP_MEDIA_FACTORY(g_object_ref(factory)));
    g_object_unref(points);
    std::lock_guard lock(mountsMutex_);
    mounts_[board] = Mount{factory};
}

void Server::RemoveMount(uint32_t board) {
    GstRTSPMediaFactory* factory = nullptr;
    {
        std::lock_guard lock(mountsMutex_);
        const auto found = mounts_.find(board);
        if (found == mounts_.end()) return;
        factory = found->second.factory;
        mounts_.erase(found);
    }
    // The path goes before EndBoard closes the clients, so one that reconnects at once cannot open
    // the board through it again.
    GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
    gst_rtsp_mount_points_remove_factory(points, ("/board" + std::to_string(board)).c_str());
    g_object_unref(points);
    g_object_unref(factory);
    media_->EndBoard(board);
    if (!shutDown_) output_.say("unmounted " + Address(board));
}

}  // namespace zep3d::serve
