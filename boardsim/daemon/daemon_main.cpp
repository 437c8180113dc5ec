// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3d-boardsim: serves simulated boards in a device directory until SIGINT or SIGTERM,
// taking fault and plug commands as lines on standard input.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "boardsim/control/line_commands.h"
#include "boardsim/model/board_config.h"
#include "boardsim/simulator.h"
#include "wire/device_folder.h"
#include "wire/product_version.h"

using namespace zep3d::boardsim;

namespace {

constexpr int kUsageError = 2;

void PrintHelp() {
    std::printf(
        "Usage: zep3d-boardsim [--device-dir DIR] [--timing usb2|none] [--bus separate|shared]\n"
        "                      [--tcp 127.0.0.1:PORT] --board SPEC [--board SPEC ...]\n"
        "       zep3d-boardsim --help | --version\n"
        "\n"
        "Serves one simulated camera interface board per --board, as UNIX sockets in\n"
        "DIR/<interface class>/boardNN (positions in the order given). Prints 'ready' when\n"
        "every board can be opened, runs until SIGINT or SIGTERM and then removes what it\n"
        "created in DIR.\n"
        "\n"
        "Without --device-dir, DIR is $ZEP3D_DEVICE_DIR when set, else the user's own folder\n"
        "where the device library looks: $XDG_RUNTIME_DIR/zep3d, else /tmp/zep3d-<uid>. That\n"
        "folder is made private to the user (mode 0700) when missing, and refused when anyone\n"
        "else owns it or may write to it. (While real boards are attached, the library looks\n"
        "in /dev/zep3d instead.)\n"
        "\n"
        "--timing usb2 (the default) gives bulk transfers the time a USB 2.0 high-speed bus\n"
        "takes: 125 us microframes of at most 13 packets of 512 bytes (53.2 MB/s); frames the\n"
        "host cannot fetch in time are dropped and counted. --timing none answers at once.\n"
        "--bus separate (the default) puts each board on a host controller of its own, --bus\n"
        "shared puts all boards on one bus.\n"
        "\n"
        "--tcp also serves every board, and the commands below, on one loopback TCP port (0:\n"
        "one the system chooses), for programs that cannot reach DIR, such as Windows builds\n"
        "of the device library under wine. It prints 'tcp 127.0.0.1:PORT' before 'ready' and\n"
        "writes the key each connection must present to DIR/tcp-key (owner only); such a\n"
        "program finds the boards with ZEP3D_SIMULATOR=127.0.0.1:PORT and\n"
        "ZEP3D_SIMULATOR_KEY_FILE=<that file>. Only loopback addresses are taken.\n"
        "\n"
        "SPEC is a comma-separated list of key=value (may be empty):\n%s"
        "\n"
        "Commands on standard input, one per line:\n%s"
        "\n"
        "--version prints the device library's version text.\n"
        "\n"
        "Exit status: 0 after a signal, 1 when the boards cannot be served, 2 on bad usage.\n",
        BoardSpecHelp(), LineCommandHelp());
}

int UsageError(const std::string& why) {
    std::fprintf(stderr, "zep3d-boardsim: %s (see --help)\n", why.c_str());
    return kUsageError;
}

// The folder the device library finds boards in when nothing is set: $ZEP3D_DEVICE_DIR as the
// user gave it, else the user's own folder, made private when missing. Empty, with `problem`
// said, when that folder may not be used: the library would not look into it either.
std::string DefaultDeviceDir(std::string& problem) {
    if (const char* given = std::getenv("ZEP3D_DEVICE_DIR"); given && *given) return given;
    const std::string folder = zep3d::wire::DefaultDeviceFolder();
    if (auto why = zep3d::wire::MakePrivateFolder(folder)) {
        problem = folder + ": " + *why;
        return {};
    }
    return folder;
}

// The simulator as the command reader sees it: gone once the daemon stops, so a command that
// comes with the stop signal never reaches a destroyed simulator.
struct SharedSimulator {
    std::mutex mutex;
    Simulator* simulator = nullptr;
};

// Answers line commands until standard input closes; the daemon keeps running after that.
void ReadCommands(SharedSimulator& shared) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::lock_guard lock(shared.mutex);
        if (!shared.simulator) return;
        std::string answer = RunLineCommand(*shared.simulator, line);
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    SimulatorOptions options;
    options.timing = TransferTiming::kUsb2;  // as real boards on a high-speed bus
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--version") {
            std::printf("zep3d-boardsim %s\n", zep3d::wire::kProductVersion);
            return 0;
        }
        if ((arg == "--device-dir" || arg == "--board" || arg == "--timing" || arg == "--bus" ||
             arg == "--tcp") &&
            i + 1 >= argc) {
            return UsageError(arg + " needs a value");
        }
        if (arg == "--timing") {
            const std::string value = argv[++i];
            if (value != "usb2" && value != "none")
                return UsageError("--timing '" + value + "': expected usb2 or none");
            options.timing = value == "usb2" ? TransferTiming::kUsb2 : TransferTiming::kNone;
        } else if (arg == "--bus") {
            const std::string value = argv[++i];
            if (value != "separate" && value != "shared")
                return UsageError("--bus '" + value + "': expected separate or shared");
            options.bus = value == "shared" ? BusSharing::kShared : BusSharing::kSeparate;
        } else if (arg == "--tcp") {
            const std::string value = argv[++i];
            options.tcp = zep3d::wire::ParseSimulatorAddress(value);
            if (!options.tcp)
                return UsageError("--tcp '" + value + "': expected 127.x.x.x:PORT (loopback only)");
        } else if (arg == "--device-dir") {
            options.deviceDir = argv[++i];
            if (options.deviceDir.empty()) return UsageError("--device-dir needs a folder");
        } else if (arg == "--board") {
            SpecResult spec = ParseBoardSpec(argv[++i], unsigned(options.boards.size()));
            if (!spec.config)
                return UsageError("--board '" + std::string(argv[i]) + "': " + spec.error);
            options.boards.push_back(*spec.config);
        } else {
            return UsageError("unknown argument '" + arg + "'");
        }
    }
    if (options.boards.empty()) return UsageError("at least one --board is required");
    if (options.deviceDir.empty()) {
        std::string problem;
        options.deviceDir = DefaultDeviceDir(problem);
        if (options.deviceDir.empty()) {
            std::fprintf(stderr, "zep3d-boardsim: the device folder %s\n", problem.c_str());
            return 1;
        }
    }

    // Signals are taken by sigwait below; every thread started from here on blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Simulator> simulator;
    try {
        simulator = std::make_unique<Simulator>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zep3d-boardsim: %s\n", e.what());
        return 1;
    }
    if (auto address = simulator->TcpAddress())
        std::printf("tcp %s\n", zep3d::wire::FormatSimulatorAddress(*address).c_str());
    std::printf("ready\n");
    std::fflush(stdout);

    static SharedSimulator shared;  // outlives the detached reader
    shared.simulator = simulator.get();
    std::thread(ReadCommands, std::ref(shared)).detach();
    int signal = 0;
    sigwait(&stopSignals, &signal);
    {
        std::lock_guard lock(shared.mutex);
        shared.simulator = nullptr;
    }
    simulator.reset();
    std::fflush(stdout);
    // The command reader may still be blocked on standard input: leave without running
    // static destructors under it.
    _exit(0);
}
