// SPDX-License-Identifier: LGPL-2.1-or-later
// The media of the mounts, from their configuration to their end: the probes and the hook,
// an ended media's clients closed, its pipeline dropped.
#include "serve/media_lifecycle.h"

#include <gst/rtsp-server/rtsp-server.h>

#include <string>

#include "serve/codec_probes.h"
#include "serve/serve_media.h"
#include "serve/server.h"

namespace zep3d::serve {
namespace {

// After a media's end, its clients are closed this much later, so the end of stream (an RTCP
// goodbye) reaches them first.
constexpr guint kEndGraceMs = 300;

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

}  // namespace

uint32_t BoardOf(gpointer object) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(object), kBoardKey));
}

void Server::OnMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer self) {
    static_cast<Server*>(self)->MediaConfigured(media, BoardOf(factory));
}

void Server::MediaConfigured(GstRTSPMedia* media, uint32_t board) {
    g_object_set_data(G_OBJECT(media), kBoardKey, GUINT_TO_POINTER(board));
    AttachServer(media, this);
    {
        std::lock_guard lock(mediaMutex_);
        medias_.insert(GST_RTSP_MEDIA(g_object_ref(media)));
    }
    g_signal_connect(media, "unprepared",
                     G_CALLBACK(+[](GstRTSPMedia* media, gpointer self) {
                         static_cast<Server*>(self)->MediaGone(media);
                     }),
                     this);
    GstElement* bin = gst_rtsp_media_get_element(media);
    AttachCodecProbes(bin, board, options_.codec, output_);
    if (mediaHook_) mediaHook_(bin, board);
    gst_object_unref(bin);
}

void Server::MediaGone(GstRTSPMedia* media) {
    // Dropped later: the media is in the middle of its own signal here.
    struct Gone {
        Server* server;
        GstRTSPMedia* media;
    };
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        [](gpointer data) -> gboolean {
            auto* gone = static_cast<Gone*>(data);
            Server& server = *gone->server;
            std::lock_guard lock(server.mediaMutex_);
            if (server.medias_.erase(gone->media) != 0) {
                AttachServer(gone->media, nullptr);  // nothing more to report
                g_object_unref(gone->media);
            }
            return G_SOURCE_REMOVE;
        },
        new Gone{this, media}, [](gpointer data) { delete static_cast<Gone*>(data); });
    g_source_attach(idle, context_);
    g_source_unref(idle);
}

void Server::MediaEnded(GstRTSPMedia* media, const std::string& what) {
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
            Server* server = ServerOf(media);
            if (server != nullptr && !server->shutDown_) server->EndMedia(media);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(media), g_object_unref);
    g_source_attach(timer, context_);
    g_source_unref(timer);
}

void Server::EndMedia(GstRTSPMedia* media) {
    gst_rtsp_server_client_filter(server_, CloseWatchers, media);
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server_);
    GList* removed = gst_rtsp_session_pool_filter(pool, RemoveSessions, media);
    g_list_free_full(removed, g_object_unref);
    g_object_unref(pool);
    if (media != nullptr && gst_rtsp_media_get_status(media) != GST_RTSP_MEDIA_STATUS_UNPREPARED) {
        gst_rtsp_media_unprepare(media);
    }
}

}  // namespace zep3d::serve
