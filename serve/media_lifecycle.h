// SPDX-License-Identifier: LGPL-2.1-or-later
// The media of the mounts, from their configuration to their end. A board's clients share one
// media; when it ends (an unplugged or silent board) its clients are told and closed and its
// pipeline is dropped, so that the next client opens the board again.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "serve/output.h"

typedef struct _GstRTSPServer GstRTSPServer;
typedef struct _GstRTSPMedia GstRTSPMedia;
typedef struct _GstRTSPMediaFactory GstRTSPMediaFactory;

namespace zep3d::serve {

class MediaLifecycle {
public:
    // Given each new media's pipeline and board, to add its probes.
    using Configure = std::function<void(GstElement* bin, uint32_t board)>;

    // The media of `server`'s mounts, whose ends are handled on `context`; `output` outlives it.
    MediaLifecycle(GstRTSPServer* server, GMainContext* context, const Output& output,
                   Configure configure);
    MediaLifecycle(const MediaLifecycle&) = delete;
    MediaLifecycle& operator=(const MediaLifecycle&) = delete;

    // Follows the media `factory` makes for `board`.
    void Follow(GstRTSPMediaFactory* factory, uint32_t board);
    // Closes the clients of `board`'s media and drops its pipeline (its mount is gone).
    void EndBoard(uint32_t board);
    // `media` ended (an error or the end of its stream): `what` says why. Any thread.
    void Ended(GstRTSPMedia* media, const std::string& what);

    // Shutting down, on the main context: closes every client, drops every pipeline and waits
    // at most `bound` for them to close their boards. False when some did not.
    bool EndAll(std::chrono::steady_clock::duration bound);
    // Lets go of the media left after EndAll, which then report to nobody.
    void Release();

private:
    static void OnMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media,
                                 gpointer self);
    void Configured(GstRTSPMedia* media, uint32_t board);
    void Unprepared(GstRTSPMedia* media);
    void Forget(GstRTSPMedia* media);
    void End(GstRTSPMedia* media);
    void CloseClients(GstRTSPMedia* media);
    bool AwaitUnprepared(std::chrono::steady_clock::time_point deadline);
    bool Empty();

    GstRTSPServer* server_;
    GMainContext* context_;
    const Output& output_;
    Configure configure_;
    bool shuttingDown_ = false;

    std::mutex mutex_;
    std::set<GstRTSPMedia*> medias_;  // each with a reference, until unprepared
};

}  // namespace zep3d::serve
