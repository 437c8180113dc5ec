// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3d udev-rule: installs the udev rule that links real boards into /dev/zep3d.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "output.h"
#include "udev_rule_text.h"

// Writes a udev rule for the given USB ids under a root folder and, if that root is the running
// system, has udev reload its rules. All options are checked before anything is written. The rule
// file is in place before udevadm starts, so a failing reload still leaves it installed and the
// error says so. A missing udevadm is not an error, only a different message. This variable passes
// the tool's own environment on to udevadm.
extern char** environ;

namespace zep3d::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRulesFolder = "etc/udev/rules.d";
constexpr const char* kRuleName = "70-zep3d.rules";

// Keeps absent and malformed apart: a missing option gives nullopt for the caller to judge, while
// text that is no USB id throws here.
std::optional<std::string> IdOption(const Arguments& args, const std::string& option) {
    const auto text = args.Value(option);
    if (!text) return std::nullopt;
    auto id = ParseUsbId(*text);
    if (!id)
        throw UsageError("--" + option +
                         " takes a USB id of four hexadecimal digits, as lsusb shows it (1d6b)");
    return id;
}

UsbIds IdsOf(const Arguments& args) {
    UsbIds ids;
    const auto vendor = IdOption(args, "vendor");
    if (!vendor) throw UsageError("--vendor is needed (see zep3d help udev-rule)");
    ids.vendor = *vendor;
    ids.primaryProduct = IdOption(args, "product");
    ids.singlePairProduct = IdOption(args, "single-pair-product");
    // Either product alone is enough; the vendor is needed in both cases.
    if (!ids.primaryProduct && !ids.singlePairProduct)
        throw UsageError("--product or --single-pair-product is needed");
    if (const auto group = args.Value("group")) {
        ids.group = ParseGroupName(*group);
        if (!ids.group)
            throw UsageError("--group takes a group name (lower-case letters, digits, '_' and "
                             "'-', starting with a letter or '_')");
    }
    return ids;
}

// Runs udevadm with `words`; false when udevadm is not installed.
bool RunUdevadm(const std::vector<std::string>& words) {
    // posix_spawnp wants pointers to non-const characters, hence the copies. They must outlive the
    // call and must not be resized once their addresses are in argv.
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& word : copies) argv.push_back(word.data());
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Searches PATH for the program and returns the error number itself, so errno is not
    // consulted.
    const int error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error == ENOENT) return false;
    if (error != 0) throw Failure(std::string("running udevadm: ") + std::strerror(error));
    int status = 0;
    // A signal caught during the wait makes waitpid fail with EINTR; without the retry the child's
    // exit status would be missed.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit code, so both tests are needed. The message uses
    // words[1], so callers must pass at least two words.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Failure("udevadm " + words[1] + " failed: the rule is written, reload udev by hand");
    return true;
}

// Compares the folders themselves, not their spelling, so a path such as /. or a link to / counts
// as the running system. An error gives false, and udev is then left alone.
bool IsRunningSystem(const fs::path& root) {
    std::error_code ignored;
    return fs::equivalent(root, "/", ignored);
}

}  // namespace

int RunUdevRule(const Arguments& args) {
    ExpectOperands(args, 0, 0);
    const UsbIds ids = IdsOf(args);
    const std::string root = args.Value("root").value_or("/");
    if (root.empty()) throw UsageError("--root needs a folder");

    // The folder constant has no leading slash on purpose: joining an absolute path would discard
    // the root. With root /mnt/image the rule goes to /mnt/image/etc/udev/rules.d.
    const fs::path folder = fs::path(root) / kRulesFolder;
    std::error_code error;
    // Folders that already exist are not an error.
    fs::create_directories(folder, error);
    if (error) throw Failure("making " + folder.string() + ": " + error.message());
    const fs::path rule = folder / kRuleName;
    const std::string text = RenderUdevRule(UdevRuleTemplate(), ids);
    WriteBytesAtomically(rule, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    ::chmod(rule.c_str(), 0644);  // rules are readable by all, as udev's own are
    std::printf("wrote %s\n", rule.c_str());

    // A rule written into another tree, such as an image being prepared, does not concern the udev
    // running here.
    if (!IsRunningSystem(root)) {
        std::printf("udev of this system is left alone: the rule went under %s\n", root.c_str());
        return kExitOk;
    }
    if (RunUdevadm({"udevadm", "control", "--reload"})) {
        std::printf("udev reloaded its rules\n");
    } else {
        std::printf("udevadm is not installed: udev reads the rule when it next starts\n");
    }
    std::printf(
        "Unplug the boards and plug them in again: they then appear under /dev/zep3d and\n"
        "programs find them without settings.\n");
    if (ids.group) {
        std::printf("Members of the group %s may use the boards without a seat.\n",
                    ids.group->c_str());
    }
    return kExitOk;
}

}  // namespace zep3d::tool
