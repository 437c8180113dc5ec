// SPDX-License-Identifier: LGPL-2.1-or-later
// The RTSP server.
#include "serve/server.h"

#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <chrono>

#include "client/board.h"
#include "client/device_classes.h"
#include "gst/device_provider.h"
#include "gst/zep3d_src.h"
#include "serve/addresses.h"
#include "serve/auth.h"
#include "serve/board_mounts.h"
#include "serve/codec_probes.h"
#include "serve/device_monitor_watch.h"
#include "serve/launch_line.h"
#include "serve/media_lifecycle.h"

namespace zep3d::serve {
namespace {

using namespace std::chrono_literals;

// How long shutting down waits for the pipelines to close their boards.
constexpr auto kShutdownBound = 10s;

// How often expired sessions are removed.
constexpr guint kSessionCleanupSeconds = 2;

// The element and the device provider come from the code this program links, not from the
// plugin folder, so that one pool of library builds serves the server's boards and its listing.
void RegisterSourceAndProvider() {
    // A static's initialiser runs once, however many servers are made, and a second thread
    // arriving meanwhile waits for it. If the element cannot be registered, the provider is not
    // tried.
    static const bool registered =
        gst_element_register(nullptr, "zep3dsrc", GST_RANK_NONE, ZEP3D_TYPE_SRC) != FALSE &&
        gst_device_provider_register(nullptr, "zep3ddeviceprovider", GST_RANK_PRIMARY,
                                     ZEP3D_TYPE_DEVICE_PROVIDER) != FALSE;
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

}  // namespace

Server::Server(Options options, std::optional<std::string> password, Output output)
    : options_(std::move(options)), password_(std::move(password)), output_(std::move(output)) {
    // Calling an empty std::function throws, so a missing callback becomes one that does nothing
    // and the other methods need no test.
    if (!output_.say) output_.say = [](const std::string&) {};
    if (!output_.log) output_.log = [](const std::string&) {};
    RegisterSourceAndProvider();
    // A context of its own, not the global default: the listening socket, the session timer and
    // the idle source of Quit are attached to it, and run while Run iterates it.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
}

// Shutdown still iterates context_, so it comes before the unrefs. It returns at once when it has
// already run or when no RTSP server was made.
Server::~Server() {
    Shutdown();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

std::vector<uint32_t> Server::Mounts() const {
    return mounts_ != nullptr ? mounts_->Boards() : std::vector<uint32_t>{};
}

std::string Server::Address(uint32_t board) const {
    return BoardAddress(options_, port_, board);
}

// Each step needs the ones before it: CreateRtspServer makes server_ and media_, Listen sets the
// port_ that addresses are built from, and WatchBoards makes the watch that MountBoardsHere asks
// for its first list. After a failure, what was made stays until Shutdown releases it.
bool Server::Start(std::string& error) {
    if (!UseDeviceDirectory(error)) return false;
    CreateRtspServer();
    if (!SetUpAuth(error) || !Listen(error)) return false;
    ExpireSilentSessions();
    WatchBoards();
    MountBoardsHere();
    SayReady();
    return true;
}

bool Server::UseDeviceDirectory(std::string& error) {
    if (!options_.deviceDir.empty()) client::SetDeviceDirectory(options_.deviceDir);
    if (!client::CurrentDeviceDirectory().empty()) return true;
    error = "no device directory to serve: " + client::UntrustedDeviceFolder();
    return false;
}

void Server::CreateRtspServer() {
    server_ = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server_, options_.bind.c_str());
    gst_rtsp_server_set_service(server_, std::to_string(options_.port).c_str());
    media_ = std::make_unique<MediaLifecycle>(
        server_, context_, output_, [this](GstElement* bin, uint32_t board) {
            AttachCodecProbes(bin, board, options_.codec, output_);
            // Tested when a media is configured, not when the lambda is made, so a hook set later
            // counts for the media that follow.
            if (mediaHook_) mediaHook_(bin, board);
        });
}

bool Server::SetUpAuth(std::string& error) {
    if (UsesAuth(options_)) {
        auth_ = NewAuth(options_, password_, error);
        if (auth_ == nullptr) return false;
        // The server takes a reference of its own; the one in auth_ is dropped in
        // ReleaseRtspServer.
        gst_rtsp_server_set_auth(server_, auth_);
    }
    LogRefusedLogins(server_, output_);
    return true;
}

bool Server::Listen(std::string& error) {
    GError* listenError = nullptr;
    GSource* source = gst_rtsp_server_create_source(server_, nullptr, &listenError);
    if (source == nullptr) {
        error = ListenFailure(options_, listenError);
        if (listenError != nullptr) g_error_free(listenError);
        return false;
    }
    // The context now holds the source, so the local reference can go; the id is what
    // RemoveSources finds it by.
    sourceId_ = g_source_attach(source, context_);
    g_source_unref(source);
    // Read back after the socket is bound, since with port 0 the number is known only now.
    port_ = static_cast<uint16_t>(gst_rtsp_server_get_bound_port(server_));
    return true;
}

// Sessions of clients that went without a word (no TEARDOWN) expire: without this they would
// keep their board's pipeline, and the board, for ever.
void Server::ExpireSilentSessions() {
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
}

void Server::MountBoardsHere() {
    mounts_ = std::make_unique<BoardMounts>(server_, options_, port_, *media_, output_);
    mounts_->Update(watch_->Boards(), true);
    const std::vector<uint32_t> mounted = Mounts();
    // Covers the boards asked for by number; without --board this list is empty and nothing is
    // logged.
    for (uint32_t board : options_.boards) {
        if (std::find(mounted.begin(), mounted.end(), board) != mounted.end()) continue;
        output_.log("board " + std::to_string(board) + " is not here yet: served once it comes");
    }
}

void Server::SayReady() {
    if (options_.codec == Codec::kJpeg) {
        output_.say("jpeg: frames wider or taller than " + std::to_string(kMaxJpegSide) +
                    " pixels are scaled down to fit (the limit of RTP/JPEG)");
    }
    SayClientHints(options_, port_, Mounts(), output_);
    output_.say("ready");
}

void Server::WatchBoards() {
    watch_ = std::make_unique<DeviceMonitorWatch>(
        context_, [this](const std::vector<uint32_t>& boards) {
            // A change reported before MountBoardsHere has made mounts_ is skipped; that method
            // reads the watch's list itself.
            if (mounts_ != nullptr) mounts_->Update(boards, false);
        });
    // Not a reason to fail: Start goes on and the server listens without boards.
    if (!watch_->Started()) output_.log("the board monitor did not start: no board is found");
}

void Server::Run() {
    // Library code that attaches its sources to the thread's default context then finds context_,
    // the one this loop serves.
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

// Runs once, and not while another thread is still in Run, since pushing the context needs to own
// it. The watch stops first so that it brings no new mounts, the streams end while the server
// still exists, and media_ lets go of what is left before the server is released.
void Server::Shutdown() {
    if (shutDown_ || server_ == nullptr) return;
    shutDown_ = true;
    if (watch_ != nullptr) watch_->Stop();
    g_main_context_push_thread_default(context_);
    EndStreams();
    RemoveSources();
    media_->Release();
    ReleaseRtspServer();
    // Runs what is still queued on the context, such as late callbacks, and stops without waiting
    // when nothing is ready.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
}

void Server::EndStreams() {
    // Null when Start failed before mounting. media_ needs no test: CreateRtspServer makes it
    // together with server_.
    if (mounts_ != nullptr) mounts_->Close();
    if (!media_->EndAll(kShutdownBound)) {
        output_.log("some streams did not end in time; leaving anyway");
    }
}

void Server::RemoveSources() {
    for (const guint id : {sourceId_, cleanupId_}) {
        if (id == 0) continue;  // a start that failed attached nothing
        // Looked up by id because no pointer was kept after attaching; a source already destroyed
        // is not found.
        if (GSource* source = g_main_context_find_source_by_id(context_, id)) {
            g_source_destroy(source);
        }
    }
}

void Server::ReleaseRtspServer() {
    g_object_unref(server_);
    // Null tells a later Shutdown that there is no server left to end.
    server_ = nullptr;
    if (auth_ != nullptr) g_object_unref(auth_);
    auth_ = nullptr;
}

}  // namespace zep3d::serve
