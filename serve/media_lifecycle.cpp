// SPDX-License-Identifier: LGPL-2.1-or-later
// The media of the mounts, from their configuration to their end.
#include "serve/media_lifecycle.h"

#include <gst/rtsp-server/rtsp-server.h>

#include <vector>

#include "serve/serve_media.h"

namespace zep3d::serve {
namespace {

// After a media's end, its clients are closed this much later, so the end of stream (an RTCP
// goodbye) reaches them first.
constexpr guint kEndGraceMs = 300;

// Whether a session, or a client through its sessions, watches `media`: the filters below close
// a media's clients and remove their sessions.
struct Match {
    GstRTSPMedia* media;  // null: every client
    bool found;
};

GstRTSPFilterResult MatchSessionMedia(GstRTSPSession*, GstRTSPSessionMedia* sessionMedia,
                                      gpointer data) {
    auto& match = *static_cast<Match*>(data);
    if (gst_rtsp_session_media_get_media(sessionMedia) == match.media) match.found = true;
    return GST_RTSP_FILTER_KEEP;
}

bool SessionUses(GstRTSPSession* session, GstRTSPMedia* media) {
    Match match{media, media == nullptr};
    if (media != nullptr) gst_rtsp_session_filter(session, MatchSessionMedia, &match);
    return match.found;
}

GstRTSPFilterResult MatchClientSession(GstRTSPClient*, GstRTSPSession* session, gpointer data) {
    auto& match = *static_cast<Match*>(data);
    if (SessionUses(session, match.media)) match.found = true;
    return GST_RTSP_FILTER_KEEP;
}

// Closes the clients that watch `media` (every client when null).
GstRTSPFilterResult CloseWatchers(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
    auto* media = static_cast<GstRTSPMedia*>(data);
    Match match{media, media == nullptr};
    if (media != nullptr) gst_rtsp_client_session_filter(client, MatchClientSession, &match);
    return match.found ? GST_RTSP_FILTER_REMOVE : GST_RTSP_FILTER_KEEP;
}

GstRTSPFilterResult RemoveSessions(GstRTSPSessionPool*, GstRTSPSession* session, gpointer data) {
    return SessionUses(session, static_cast<GstRTSPMedia*>(data)) ? GST_RTSP_FILTER_REMOVE
                                                                 : GST_RTSP_FILTER_KEEP;
}

constexpr const char* kBoardKey = "zep3d-serve-board";

// The board a mount's factory or media is for.
uint32_t BoardOf(gpointer object) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(object), kBoardKey));
}

void Unprepare(GstRTSPMedia* media) {
    if (gst_rtsp_media_get_status(media) != GST_RTSP_MEDIA_STATUS_UNPREPARED) {
        gst_rtsp_media_unprepare(media);
    }
}

}  // namespace

MediaLifecycle::MediaLifecycle(GstRTSPServer* server, GMainContext* context,
                               const Output& output, Configure configure)
    : server_(server), context_(context), output_(output), configure_(std::move(configure)) {}

void MediaLifecycle::Follow(GstRTSPMediaFactory* factory, uint32_t board) {
    g_object_set_data(G_OBJECT(factory), kBoardKey, GUINT_TO_POINTER(board));
    g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), this);
}

void MediaLifecycle::OnMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media,
                                      gpointer self) {
    static_cast<MediaLifecycle*>(self)->Configured(media, BoardOf(factory));
}

void MediaLifecycle::Configured(GstRTSPMedia* media, uint32_t board) {
    g_object_set_data(G_OBJECT(media), kBoardKey, GUINT_TO_POINTER(board));
    AttachLifecycle(media, this);
    {
        std::lock_guard lock(mutex_);
        medias_.insert(GST_RTSP_MEDIA(g_object_ref(media)));
    }
    g_signal_connect(media, "unprepared",
                     G_CALLBACK(+[](GstRTSPMedia* media, gpointer self) {
                         static_cast<MediaLifecycle*>(self)->Unprepared(media);
                     }),
                     this);
    GstElement* bin = gst_rtsp_media_get_element(media);
    configure_(bin, board);
    gst_object_unref(bin);
}

void MediaLifecycle::Unprepared(GstRTSPMedia* media) {
    // Dropped later: the media is in the middle of its own signal here.
    struct Gone {
        MediaLifecycle* lifecycle;
        GstRTSPMedia* media;
    };
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        [](gpointer data) -> gboolean {
            auto* gone = static_cast<Gone*>(data);
            gone->lifecycle->Forget(gone->media);
            return G_SOURCE_REMOVE;
        },
        new Gone{this, media}, [](gpointer data) { delete static_cast<Gone*>(data); });
    g_source_attach(idle, context_);
    g_source_unref(idle);
}

void MediaLifecycle::Forget(GstRTSPMedia* media) {
    std::lock_guard lock(mutex_);
    if (medias_.erase(media) == 0) return;
    AttachLifecycle(media, nullptr);  // nothing more to report
    g_object_unref(media);
}

void MediaLifecycle::EndBoard(uint32_t board) {
    std::vector<GstRTSPMedia*> ending;
    {
        std::lock_guard lock(mutex_);
        for (GstRTSPMedia* media : medias_) {
            if (BoardOf(media) == board) ending.push_back(GST_RTSP_MEDIA(g_object_ref(media)));
        }
    }
    for (GstRTSPMedia* media : ending) {
        End(media);
        g_object_unref(media);
    }
}

void MediaLifecycle::Ended(GstRTSPMedia* media, const std::string& what) {
    // An error is followed by more (the stream's failure, its end): the first one says why.
    if (g_object_get_data(G_OBJECT(media), "zep3d-serve-ended") != nullptr) return;
    g_object_set_data(G_OBJECT(media), "zep3d-serve-ended", GINT_TO_POINTER(1));
    output_.log("board " + std::to_string(BoardOf(media)) + ": " + what +
                "; its clients are told and its stream ends");
    GSource* timer = g_timeout_source_new(kEndGraceMs);
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            auto* media = static_cast<GstRTSPMedia*>(data);
            // Not once shutting down has begun, which ends every media itself.
            MediaLifecycle* lifecycle = LifecycleOf(media);
            if (lifecycle != nullptr && !lifecycle->shuttingDown_) lifecycle->End(media);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(media), g_object_unref);
    g_source_attach(timer, context_);
    g_source_unref(timer);
}

void MediaLifecycle::End(GstRTSPMedia* media) {
    CloseClients(media);
    Unprepare(media);
}

// Closes the clients that watch `media` and removes their sessions (every one when null).
void MediaLifecycle::CloseClients(GstRTSPMedia* media) {
    gst_rtsp_server_client_filter(server_, CloseWatchers, media);
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server_);
    GList* removed = gst_rtsp_session_pool_filter(pool, RemoveSessions, media);
    g_list_free_full(removed, g_object_unref);
    g_object_unref(pool);
}

bool MediaLifecycle::EndAll(std::chrono::steady_clock::duration bound) {
    shuttingDown_ = true;
    CloseClients(nullptr);
    std::vector<GstRTSPMedia*> left;
    {
        std::lock_guard lock(mutex_);
        left.assign(medias_.begin(), medias_.end());
    }
    for (GstRTSPMedia* media : left) Unprepare(media);
    return AwaitUnprepared(std::chrono::steady_clock::now() + bound);
}

// Runs the main context until every media is unprepared and forgotten, or the deadline passes.
bool MediaLifecycle::AwaitUnprepared(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        while (g_main_context_iteration(context_, FALSE)) {
        }
        if (Empty()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_usleep(10000);
    }
}

bool MediaLifecycle::Empty() {
    std::lock_guard lock(mutex_);
    return medias_.empty();
}

void MediaLifecycle::Release() {
    std::lock_guard lock(mutex_);
    for (GstRTSPMedia* media : medias_) {
        AttachLifecycle(media, nullptr);  // a media outliving the server reports to nobody
        g_object_unref(media);
    }
    medias_.clear();
}

}  // namespace zep3d::serve
