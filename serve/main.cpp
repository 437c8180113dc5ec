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
#include <optional>
#include <string>

#include "client/directory_restart.h"
#include "serve/access_rules.h"
#include "serve/options.h"
#include "serve/password_file.h"
#include "serve/server.h"

namespace zep3d::serve {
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
    static_cast<Server*>(server)->Quit();
    return G_SOURCE_CONTINUE;
}

// Reads the command line and checks its access rules: the exit status when the program is not
// to serve (help, version, or an error it has said), else nothing.
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options) {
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
    if (error.empty()) return std::nullopt;
    Log(error);
    return 2;
}

// The password of --password-file, if given. False when it cannot be read, which it says.
bool ReadPassword(const Options& options, std::optional<std::string>& password) {
    if (options.passwordFile.empty()) return true;
    std::string error;
    password = ReadPasswordFile(options.passwordFile, error);
    if (!password) Log(error);
    return password.has_value();
}

// The library builds key their shared table of open boards by the directory they see when they
// load: with --device-dir the program runs again with the directory in the environment. Returns
// true when it runs on as it is, false when it cannot run again, which it says.
bool RunAgainForDeviceDir(const Options& options, char** argv) {
    if (options.deviceDir.empty()) return true;
    const int error = client::RestartWithDeviceDirectory(options.deviceDir, argv);
    if (error == 0) return true;
    Log(std::string("running again for the device directory: ") + std::strerror(error));
    return false;
}

void RunUntilSignalled(Server& server) {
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
}

// Serves until a signal; the exit status.
int Serve(const Options& options, std::optional<std::string> password) {
    Server server(options, std::move(password), Output{Say, Log});
    std::string error;
    if (!server.Start(error)) {
        Log(error);
        return 1;
    }
    RunUntilSignalled(server);
    server.Shutdown();
    Log("stopped; boards closed");
    return 0;
}

}  // namespace
}  // namespace zep3d::serve

int main(int argc, char** argv) {
    using namespace zep3d::serve;
    Options options;
    if (const std::optional<int> status = ReadCommandLine(argc, argv, options)) return *status;
    std::optional<std::string> password;
    if (!ReadPassword(options, password)) return 2;
    if (!RunAgainForDeviceDir(options, argv)) return 1;
    // Every client that comes after the last one left brings a new pipeline with new threads;
    // with glibc's default of one heap arena per thread (up to eight per core) the memory freed
    // by pipelines gone stays with arenas and the resident size creeps up over thousands of
    // connections. Two arenas keep it flat (see the benchmark) at no cost to a few streams.
    mallopt(M_ARENA_MAX, 2);
    std::signal(SIGPIPE, SIG_IGN);
    gst_init(nullptr, nullptr);
    const int status = Serve(options, std::move(password));
    gst_deinit();
    return status;
}
