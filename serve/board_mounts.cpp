// SPDX-License-Identifier: LGPL-2.1-or-later
// The mounts.
#include "serve/board_mounts.h"

#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>

#include "serve/addresses.h"
#include "serve/auth.h"
#include "serve/launch_line.h"
#include "serve/media_lifecycle.h"
#include "serve/serve_media.h"

namespace zep3d::serve {
namespace {

// Keeps one RTSP mount, /boardN, for each wanted board that is present. Update compares the
// present boards with factories_, removes what has gone, then adds what is new; Close removes
// everything and turns later updates into no-ops. Add and Remove keep the server's mount points
// and the map in step, and mutex_ guards only the map.
std::string MountPath(uint32_t board) { return "/board" + std::to_string(board); }

bool Contains(const std::vector<uint32_t>& boards, uint32_t board) {
    return std::find(boards.begin(), boards.end(), board) != boards.end();
}

}  // namespace

BoardMounts::BoardMounts(GstRTSPServer* server, const Options& options, uint16_t port,
                         MediaLifecycle& media, const Output& output)
    : server_(server), options_(options), port_(port), media_(media), output_(output) {}

std::vector<uint32_t> BoardMounts::Boards() const {
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> boards;
    for (const auto& [board, factory] : factories_) boards.push_back(board);
    return boards;
}

void BoardMounts::Update(const std::vector<uint32_t>& boards, bool atStart) {
    if (closed_) return;
    // MissingFrom returns a copy, since Remove erases from the map and would upset a loop over it.
    // With 0 and 1 mounted and 1 and 2 present, 0 is removed, 1 skipped and 2 added.
    for (uint32_t board : MissingFrom(boards)) Remove(board);
    for (uint32_t board : boards) {
        if (!Wanted(board) || Mounted(board)) continue;
        Add(board);
        output_.say(atStart ? Address(board) : "mounted " + Address(board));
    }
}

void BoardMounts::Close() {
    // Set first, so the removals below print no "unmounted" lines.
    closed_ = true;
    for (uint32_t board : Boards()) Remove(board);
}

bool BoardMounts::Wanted(uint32_t board) const {
    // An empty list of boards in the options means every board.
    return options_.boards.empty() || Contains(options_.boards, board);
}

bool BoardMounts::Mounted(uint32_t board) const {
    std::lock_guard lock(mutex_);
    return factories_.count(board) != 0;
}

// The boards mounted that `boards` lacks.
std::vector<uint32_t> BoardMounts::MissingFrom(const std::vector<uint32_t>& boards) const {
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> missing;
    for (const auto& [board, factory] : factories_) {
        if (!Contains(boards, board)) missing.push_back(board);
    }
    return missing;
}

void BoardMounts::Add(uint32_t board) {
    GstRTSPMediaFactory* factory = NewFactory(board);
    GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
    // The mount points take over the reference they are given, so they get an extra one; the
    // factory's first reference belongs to the map until Remove.
    gst_rtsp_mount_points_add_factory(points, MountPath(board).c_str(),
                                      GST_RTSP_MEDIA_FACTORY(g_object_ref(factory)));
    g_object_unref(points);
    std::lock_guard lock(mutex_);
    factories_[board] = factory;
}

// One media shared by all the board's clients.
GstRTSPMediaFactory* BoardMounts::NewFactory(uint32_t board) {
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, LaunchLine(board, options_).c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    gst_rtsp_media_factory_set_media_gtype(factory, ZEP3D_TYPE_SERVE_MEDIA);
    // Once the server has an auth, a factory without this role's permissions would turn away even
    // clients that logged in.
    if (UsesAuth(options_)) PermitViewers(factory);
    // Followed before Add mounts the factory, so no client can bring up a media that goes
    // unnoticed.
    media_.Follow(factory, board);
    return factory;
}

void BoardMounts::Remove(uint32_t board) {
    GstRTSPMediaFactory* factory = nullptr;
    {
        // The lock covers only the map's change; the server and the media are called without it.
        std::lock_guard lock(mutex_);
        const auto found = factories_.find(board);
        if (found == factories_.end()) return;
        factory = found->second;
        factories_.erase(found);
    }
    GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
    gst_rtsp_mount_points_remove_factory(points, MountPath(board).c_str());
    g_object_unref(points);
    g_object_unref(factory);
    // Ended after the unmounting, so a new client cannot find the path and start the board's media
    // again.
    media_.EndBoard(board);
    if (!closed_) output_.say("unmounted " + Address(board));
}

std::string BoardMounts::Address(uint32_t board) const {
    return BoardAddress(options_, port_, board);
}

}  // namespace zep3d::serve
