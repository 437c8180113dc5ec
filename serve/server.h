// SPDX-License-Identifier: LGPL-2.1-or-later
// The RTSP server: one mount per board of the device directory, following the folder as boards
// come and go; one shared pipeline per board for all its clients; media that end (an unplugged
// or silent board) tell their clients and free the board for the next one.
//
// The server binds, starts the parts below on its main context and shuts them down:
// auth.h (TLS, logins), board_mounts.h (the mounts), media_lifecycle.h (their media),
// device_monitor_watch.h (the boards coming and going), addresses.h (what is printed at start-up).
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serve/options.h"
#include "serve/output.h"

typedef struct _GstRTSPServer GstRTSPServer;
typedef struct _GstRTSPAuth GstRTSPAuth;

namespace zep3d::serve {

class BoardMounts;
class DeviceMonitorWatch;
class MediaLifecycle;

class Server {
public:
    // `password` with options.user. gst_init must have run.
    Server(Options options, std::optional<std::string> password, Output output);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds, mounts the boards found now and prints them, then "ready". False with the reason.
    bool Start(std::string& error);
    // Serves until Quit (from any thread, or a signal handler of the loop's context).
    void Run();
    void Quit();
    // Ends every client and media and closes the boards; Run has returned. Also the destructor.
    void Shutdown();

    uint16_t Port() const { return port_; }
    GMainContext* Context() const { return context_; }
    std::string Address(uint32_t board) const;
    // The boards mounted now (any thread, once Start has run).
    std::vector<uint32_t> Mounts() const;
    // Called in a media's configuration with its pipeline's bin (benchmarks look inside).
    void SetMediaHook(std::function<void(GstElement* bin, uint32_t board)> hook) {
        mediaHook_ = std::move(hook);
    }

private:
    // The steps of Start, in their order.
    bool UseDeviceDirectory(std::string& error);
    void CreateRtspServer();
    bool SetUpAuth(std::string& error);
    bool Listen(std::string& error);
    void ExpireSilentSessions();
    void MountBoardsHere();
    void SayReady();
    void WatchBoards();
    // The steps of Shutdown after the watch has stopped.
    void EndStreams();
    void RemoveSources();
    void ReleaseRtspServer();

    Options options_;
    std::optional<std::string> password_;
    Output output_;
    std::function<void(GstElement*, uint32_t)> mediaHook_;

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GstRTSPServer* server_ = nullptr;
    GstRTSPAuth* auth_ = nullptr;
    guint sourceId_ = 0;
    guint cleanupId_ = 0;
    uint16_t port_ = 0;
    bool shutDown_ = false;

    std::unique_ptr<MediaLifecycle> media_;
    std::unique_ptr<BoardMounts> mounts_;
    std::unique_ptr<DeviceMonitorWatch> watch_;
};

}  // namespace zep3d::serve
