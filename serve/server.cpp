// SPDX-License-Identifier: LGPL-2.1-or-later
// The RTSP server.
#include "serve/server.h"

#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "client/board.h"
#include "client/device_classes.h"
#include "gst/zep3d_src.h"
#include "serve/codec_probes.h"
#include "serve/launch_line.h"
#include "serve/serve_media.h"

namespace zep3d::serve {
namespace {

using namespace std::chrono_literals;

// After a media's end, its clients are closed this much later, so the end of stream (an RTCP
// goodbye) reaches them first.
constexpr guint kEndGraceMs = 300;
// How long shutting down waits for the pipelines to close their boards.
constexpr auto kShutdownBound = 10s;

// How often expired sessions are removed.
constexpr guint kSessionCleanupSeconds = 2;

constexpr const char* kRole = "viewer";
constexpr const char* kBoardKey = "zep3d-serve-board";

uint32_t BoardOf(gpointer object) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(object), kBoardKey));
}

void RegisterSource() {
    static const bool registered =
        gst_element_register(nullptr, "zep3dsrc", GST_RANK_NONE, ZEP3D_TYPE_SRC) != FALSE;
    (void)registered;
}

// Why the server cannot listen, in one line, and what to do when the port is taken.
std::string ListenFailure(const Options& options, const GError* error) {
    const std::string where = options.bind + " port " + std::to_string(options.port);
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) {
        return "cannot listen on " + where +
               ": the port is in use by another program (stop it, or choose another port with "
               "--port)";
    }
    return "cannot listen on " + where + ": " +
           (error != nullptr ? error->message : "unknown error");
}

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

Server::Server(Options options, std::optional<std::string> password, Output output)
    : options_(std::move(options)), password_(std::move(password)), output_(std::move(output)) {
    if (!output_.say) output_.say = [](const std::string&) {};
    if (!output_.log) output_.log = [](const std::string&) {};
    RegisterSource();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
}

Server::~Server() {
    Shutdown();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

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

bool Server::Start(std::string& error) {
    if (!options_.deviceDir.empty()) client::SetDeviceDirectory(options_.deviceDir);
    if (client::CurrentDeviceDirectory().empty()) {
        error = "no device directory to serve: " + client::UntrustedDeviceFolder();
        return false;
    }
    server_ = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server_, options_.bind.c_str());
    gst_rtsp_server_set_service(server_, std::to_string(options_.port).c_str());

    if (!options_.user.empty() || !options_.tlsCert.empty()) {
        auth_ = gst_rtsp_auth_new();
        GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING,
                                                 kRole, nullptr);
        if (!options_.tlsCert.empty()) {
            GError* tlsError = nullptr;
            GTlsCertificate* certificate = g_tls_certificate_new_from_files(
                options_.tlsCert.c_str(), options_.tlsKey.c_str(), &tlsError);
            if (certificate == nullptr) {
                error = "cannot load the TLS certificate " + options_.tlsCert + " and key " +
                        options_.tlsKey + ": " + tlsError->message;
                g_error_free(tlsError);
                gst_rtsp_token_unref(token);
                return false;
            }
            gst_rtsp_auth_set_tls_certificate(auth_, certificate);
            g_object_unref(certificate);
        }
        if (options_.user.empty()) {
            gst_rtsp_auth_set_default_token(auth_, token);  // TLS for everyone, no login
        } else {
            gst_rtsp_auth_add_digest(auth_, options_.user.c_str(), password_->c_str(), token);
            if (!options_.tlsCert.empty()) {
                // Basic sends the password itself: only inside TLS.
                gchar* basic = gst_rtsp_auth_make_basic(options_.user.c_str(), password_->c_str());
                gst_rtsp_auth_add_basic(auth_, basic, token);
                std::fill(basic, basic + strlen(basic), '\0');
                g_free(basic);
                gst_rtsp_auth_set_supported_methods(
                    auth_, static_cast<GstRTSPAuthMethod>(GST_RTSP_AUTH_BASIC | GST_RTSP_AUTH_DIGEST));
            } else {
                gst_rtsp_auth_set_supported_methods(auth_, GST_RTSP_AUTH_DIGEST);
            }
        }
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(server_, auth_);
    }
    g_signal_connect(server_, "client-connected", G_CALLBACK(OnClientConnected), this);

    GError* listenError = nullptr;
    GSource* source = gst_rtsp_server_create_source(server_, nullptr, &listenError);
    if (source == nullptr) {
        error = ListenFailure(options_, listenError);
        if (listenError != nullptr) g_error_free(listenError);
        return false;
    }
    sourceId_ = g_source_attach(source, context_);
    g_source_unref(source);
    // Sessions of clients that went without a word (no TEARDOWN) expire: without this they
    // would keep their board's pipeline, and the board, for ever.
    GSource* cleanup = g_timeout_source_new_seconds(kSessionCleanupSeconds);
    g_source_set_callback(
        cleanup,
        [](gpointer server) -> gboolean {
            GstRTSPSessionPool* pool =
                gst_rtsp_server_get_session_pool(static_cast<GstRTSPServer*>(server));
            gst_rtsp_session_pool_cleanup(pool);
            g_object_unref(pool);
            return G_SOURCE_CONTINUE;
        },
        g_object_ref(server_), g_object_unref);
    cleanupId_ = g_source_attach(cleanup, context_);
    g_source_unref(cleanup);
    port_ = static_cast<uint16_t>(gst_rtsp_server_get_bound_port(server_));

    std::vector<uint32_t> boards;
    if (!ScanOnce(boards)) output_.log("cannot list the boards now: trying again shortly");
    UpdateMounts(boards, true);
    const std::vector<uint32_t> mounted = Mounts();
    for (uint32_t board : options_.boards) {
        if (std::find(mounted.begin(), mounted.end(), board) == mounted.end()) output_.log("board " + std::to_string(board) +
                                                   " is not here yet: served once it comes");
    }
    if (options_.codec == Codec::kJpeg) {
        output_.say("jpeg: frames wider or taller than " + std::to_string(kMaxJpegSide) +
                    " pixels are scaled down to fit (the limit of RTP/JPEG)");
    }
    PrintClientHints();
    output_.say("ready");
    watcher_ = std::thread([this] { WatchLoop(); });
    return true;
}

void Server::UpdateMounts(const std::vector<uint32_t>& boards, bool atStart) {
    if (shutDown_) return;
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
    if (auth_ != nullptr) {
        gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                        G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                        G_TYPE_BOOLEAN, TRUE, nullptr);
    }
    g_object_set_data(G_OBJECT(factory), kBoardKey, GUINT_TO_POINTER(board));
    g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), this);
    GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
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
    GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
    gst_rtsp_mount_points_remove_factory(points, ("/board" + std::to_string(board)).c_str());
    g_object_unref(points);
    g_object_unref(factory);
    std::vector<GstRTSPMedia*> ending;
    {
        std::lock_guard lock(mediaMutex_);
        for (GstRTSPMedia* media : medias_) {
            if (BoardOf(media) == board) ending.push_back(GST_RTSP_MEDIA(g_object_ref(media)));
        }
    }
    for (GstRTSPMedia* media : ending) {
        EndMedia(media);
        g_object_unref(media);
    }
    if (!shutDown_) output_.say("unmounted " + Address(board));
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
    if (options_.codec == Codec::kH264) {
        GstElement* encoder = gst_bin_get_by_name(GST_BIN(bin), "encoder");
        GstPad* sink = gst_element_get_static_pad(encoder, "sink");
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, KeyIntervalFromCaps, nullptr,
                          nullptr);
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, KeyFrameEverySecond,
                          new GstClockTime(GST_CLOCK_TIME_NONE),
                          [](gpointer data) { delete static_cast<GstClockTime*>(data); });
        gst_object_unref(sink);
        gst_object_unref(encoder);
    } else if (options_.codec == Codec::kJpeg) {
        GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "source");
        GstPad* pad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, FitJpeg,
            new JpegFit{&output_, board, gst_bin_get_by_name(GST_BIN(bin), "fit")},
            [](gpointer data) {
                auto* fit = static_cast<JpegFit*>(data);
                gst_object_unref(fit->fit);
                delete fit;
            });
        gst_object_unref(pad);
        gst_object_unref(source);
    }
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

void Server::Run() {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
}

void Server::Quit() {
    // Through the context, so a Quit that comes before Run has started is not lost.
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        g_main_loop_ref(loop_), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
    g_source_attach(idle, context_);
    g_source_unref(idle);
}

void Server::Shutdown() {
    if (shutDown_ || server_ == nullptr) return;
    shutDown_ = true;
    {
        std::lock_guard lock(watchMutex_);
        watchStop_ = true;
    }
    watchWake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    g_main_context_push_thread_default(context_);
    for (uint32_t board : Mounts()) RemoveMount(board);
    EndMedia(nullptr);
    std::vector<GstRTSPMedia*> left;
    {
        std::lock_guard lock(mediaMutex_);
        left.assign(medias_.begin(), medias_.end());
    }
    for (GstRTSPMedia* media : left) {
        if (gst_rtsp_media_get_status(media) != GST_RTSP_MEDIA_STATUS_UNPREPARED) {
            gst_rtsp_media_unprepare(media);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + kShutdownBound;
    for (;;) {
        while (g_main_context_iteration(context_, FALSE)) {
        }
        {
            std::lock_guard lock(mediaMutex_);
            if (medias_.empty()) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            output_.log("some streams did not end in time; leaving anyway");
            break;
        }
        g_usleep(10000);
    }
    for (const guint id : {sourceId_, cleanupId_}) {
        if (id == 0) continue;  // a start that failed attached nothing
        if (GSource* source = g_main_context_find_source_by_id(context_, id)) {
            g_source_destroy(source);
        }
    }
    {
        std::lock_guard lock(mediaMutex_);
        for (GstRTSPMedia* media : medias_) {
            AttachServer(media, nullptr);  // a media outliving the server reports to nobody
            g_object_unref(media);
        }
        medias_.clear();
    }
    g_object_unref(server_);
    server_ = nullptr;
    if (auth_ != nullptr) g_object_unref(auth_);
    auth_ = nullptr;
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
}

}  // namespace zep3d::serve
