// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3d: camera interface boards from the command line.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "client/device_classes.h"
#include "client/directory_restart.h"
#include "client/library.h"
#include "commands.h"
#include "errors.h"
#include "session.h"

namespace zep3d::tool {
namespace {

// Set for the run that has taken the device directory from the command line (one exec only).
constexpr const char* kPreparedVariable = "ZEP3D_TOOL_PREPARED";
// The class view a run uses, removed when that run ends.
constexpr const char* kViewVariable = "ZEP3D_TOOL_VIEW";

int Dispatch(const Arguments& args, int argc, char** argv) {
    const std::string& c = args.command;
    if (c == "list") return RunList(args, argc, argv);
    if (c == "info") return RunInfo(args);
    if (c == "i2c") return RunI2c(args);
    if (c == "send") return RunSend(args);
    if (c == "grab") return RunGrab(args);
    if (c == "record") return RunRecord(args);
    if (c == "update") return RunUpdate(args);
    if (c == "gpio") return RunGpio(args);
    if (c == "udev-rule") return RunUdevRule(args);
    return RunReset(args);
}

// --version: the version text of the library build the tool drives.
void PrintVersion() {
    std::array<char, ZEP3D_VERSION_TEXT_SIZE> text{};
    (void)client::Slot1Library().GetVersion(text.data());  // a buffer of this size is never refused
    text.back() = '\0';
    std::printf("zep3d %s\n", text.data());
}

// A name for the error line: "zep3d i2c", or "zep3d" before a subcommand is known.
std::string Prefix(const std::string& command) {
    return command.empty() ? "zep3d" : "zep3d " + command;
}

}  // namespace

void ExpectOperands(const Arguments& args, std::size_t least, std::size_t most) {
    const std::size_t n = args.operands.size();
    if (n < least) throw UsageError("missing arguments (see zep3d help " + args.command + ")");
    if (n > most) throw UsageError("too many arguments (see zep3d help " + args.command + ")");
}

void PrepareDeviceDirectory(const Arguments& args, char** argv) {
    using client::InterfaceClass;
    static std::optional<client::ClassView> view;  // removed at exit
    std::optional<InterfaceClass> cls;
    if (const auto name = args.Value("class")) {
        cls = client::ParseClassName(*name);
        if (!cls)
            throw UsageError("unknown interface class '" + name->substr(0, 16) +
                             "' (primary, single-pair)");
    }
    if (std::getenv(kPreparedVariable) != nullptr) {
        if (const char* made = std::getenv(kViewVariable))
            view.emplace(client::ClassView::Adopt(made));
        ::unsetenv(kPreparedVariable);  // programs this run starts prepare for themselves
        ::unsetenv(kViewVariable);
        return;
    }
    const auto given = args.Value("device-dir");
    if (given && given->empty()) throw UsageError("--device-dir needs a folder");
    const std::string dir = given ? *given : client::CurrentDeviceDirectory();
    const char* named = std::getenv("ZEP3D_DEVICE_DIR");
    if (given || (named != nullptr && *named != '\0')) {
        // A folder named by the user that is not there is a typing error, not a lack of boards.
        std::error_code error;
        if (!std::filesystem::is_directory(dir, error))
            throw Failure("the device directory " + dir +
                          (std::filesystem::exists(dir, error) ? " is not a folder"
                                                               : " does not exist"));
    }
    std::string target = dir;
    if (cls) {
        const InterfaceClass other = *cls == InterfaceClass::kPrimary ? InterfaceClass::kSinglePair
                                                                      : InterfaceClass::kPrimary;
        if (client::ClassPresent(dir, other) && client::ClassPresent(dir, *cls)) {
            int error = 0;
            auto made = client::ClassView::Create(dir, *cls, error);
            if (!made)
                throw Failure(std::string("making a class view of ") + dir + ": " +
                              std::strerror(error));
            view.emplace(std::move(*made));
            target = view->Path();
        } else if (!client::ClassPresent(dir, *cls)) {
            throw Failure(std::string("no board of the ") + client::ClassName(*cls) + " class in " +
                          dir);
        }
    } else if (args.command != "list" && client::ClassPresent(dir, InterfaceClass::kPrimary) &&
               client::ClassPresent(dir, InterfaceClass::kSinglePair)) {
        throw UsageError(dir + " holds boards of both interface classes: choose one with --class");
    }
    if (std::getenv("ZEP3D_DEVICE_DIR") == nullptr && !given && !view) return;  // as loaded
    std::vector<std::pair<std::string, std::string>> also = {{kPreparedVariable, "1"}};
    if (view) also.emplace_back(kViewVariable, view->Path());
    const int error = client::RestartWithDeviceDirectory(target, argv, also);
    if (error != 0)
        throw Failure(std::string("running again for the device directory: ") + std::strerror(error));
}

}  // namespace zep3d::tool

namespace zep3d::tool {
namespace {

// "zep3d serve ..." is zep3d-serve: run it in this process's place with `arguments` (its own
// name first), from the folder of this program when it is there (both are installed side by
// side, and the build puts a link to the server beside the tool), else from PATH. The tool
// itself stays free of GStreamer.
int HandOverToServe(char** arguments) {
    std::string program = "zep3d-serve";
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string beside(self, static_cast<std::size_t>(length));
        beside = beside.substr(0, beside.rfind('/') + 1) + program;
        if (::access(beside.c_str(), X_OK) == 0) program = beside;
    }
    arguments[0] = program.data();
    if (program.find('/') != std::string::npos) {
        ::execv(program.c_str(), arguments);
    } else {
        ::execvp(program.c_str(), arguments);
    }
    const int error = errno;
    std::fprintf(stderr, "zep3d serve: cannot run zep3d-serve: %s%s\n", std::strerror(error),
                 error == ENOENT ? " (install the zep3d-serve package, or put the folder that "
                                   "holds it on PATH)"
                                 : "");
    return kExitFailure;
}

}  // namespace
}  // namespace zep3d::tool

int main(int argc, char** argv) {
    using namespace zep3d::tool;
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) return HandOverToServe(argv + 1);
    if (argc == 3 && std::strcmp(argv[1], "help") == 0 && std::strcmp(argv[2], "serve") == 0) {
        char help[] = "--help";
        char* arguments[] = {argv[2], help, nullptr};
        return HandOverToServe(arguments);
    }
    InstallInterruptHandler();
    std::string command;  // outlives the arguments, for the catch blocks
    try {
        const Arguments args = ParseArguments(argc, argv);
        command = args.command;
        if (args.help) {
            PrintHelp(args.command);
            return kExitOk;
        }
        if (args.version) {
            PrintVersion();
            return kExitOk;
        }
        if (args.command != "udev-rule") PrepareDeviceDirectory(args, argv);
        const int status = Dispatch(args, argc, argv);
        std::fflush(stdout);
        if (std::ferror(stdout)) {
            std::fprintf(stderr, "%s: writing the output failed\n", Prefix(command).c_str());
            return kExitFailure;
        }
        return status;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\nTry 'zep3d --help'.\n", Prefix(command).c_str(), e.what());
        return kExitUsage;
    } catch (const Interruption& e) {
        std::fprintf(stderr, "%s: %s\n", Prefix(command).c_str(), e.what());
        return kExitInterrupted;
    } catch (const Failure& e) {
        std::fprintf(stderr, "%s: %s\n", Prefix(command).c_str(), e.what());
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", Prefix(command).c_str());
        return kExitFailure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", Prefix(command).c_str(), e.what());
        return kExitFailure;
    }
}
