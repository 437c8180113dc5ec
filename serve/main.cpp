// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3d-serve: the boards of the device directory as RTSP streams.
#include <glib-unix.h>
#include <gst/gst.h>

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>

#include "serve/access_rules.h"
#include "serve/options.h"
#include "serve/password_file.h"
#include "serve/server.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Log(const std::string& line) {
    std::fprintf(stderr, "zep3d-serve: %s\n", line.c_str());
    std::fflush(stderr);
}

gboolean OnSignal(gpointer server) {
    Log("stopping");
    static_cast<zep3d::serve::Server*>(server)->Quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zep3d::serve;
    Options options;
    std::string error;
    switch (ParseOptions(argc, argv, options, error)) {
        case ParseResult::kHelp:
            std::fputs(Usage().c_str(), stdout);
            return 0;
        case ParseResult::kVersion:
            std::printf("zep3d-serve %s\n", ZEP3D_SERVE_VERSION);
            return 0;
        case ParseResult::kError:
            Log(error);
            std::fputs("Try 'zep3d-serve --help'.\n", stderr);
            return 2;
        case ParseResult::kRun:
            break;
    }
    error = CheckAccess(options);
    if (!error.empty()) {
        Log(error);
        return 2;
    }
    std::optional<std::string> password;
    if (!options.passwordFile.empty()) {
        password = ReadPasswordFile(options.passwordFile, error);
        if (!password) {
            Log(error);
            return 2;
        }
    }
    if (!options.deviceDir.empty()) {
        // The library builds key their shared table of open boards by the directory they see
        // when they load: run again with the directory in the environment.
        const char* current = std::getenv("ZEP3D_DEVICE_DIR");
        if (current == nullptr || options.deviceDir != current) {
            ::setenv("ZEP3D_DEVICE_DIR", options.deviceDir.c_str(), 1);
            ::execv("/proc/self/exe", argv);
            Log(std::string("running again for the device directory: ") + std::strerror(errno));
            return 1;
        }
    }
    // Every client that comes after the last one left brings a new pipeline with new threads;
    // with glibc's default of one heap arena per thread (up to eight per core) the memory freed
    // by pipelines gone stays with arenas and the resident size creeps up over thousands of
    // connections. Two arenas keep it flat (see the benchmark) at no cost to a few streams.
    mallopt(M_ARENA_MAX, 2);
    std::signal(SIGPIPE, SIG_IGN);
    gst_init(nullptr, nullptr);
    int status = 0;
    {
        Server server(options, std::move(password), Output{Say, Log});
        if (!server.Start(error)) {
            Log(error);
            status = 1;
        } else {
            GSource* interrupt = g_unix_signal_source_new(SIGINT);
            GSource* terminate = g_unix_signal_source_new(SIGTERM);
            for (GSource* source : {interrupt, terminate}) {
                g_source_set_callback(source, OnSignal, &server, nullptr);
                g_source_attach(source, server.Context());
            }
            server.Run();
            for (GSource* source : {interrupt, terminate}) {
                g_source_destroy(source);
                g_source_unref(source);
            }
            server.Shutdown();
            Log("stopped; boards closed");
        }
    }
    gst_deinit();
    return status;
}
