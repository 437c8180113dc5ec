// SPDX-License-Identifier: LGPL-2.1-or-later
// Where the settings file zepsdk.ini lives: beside the executable, or in the user's folder.
#include "settings_path.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zep3d::settings {
namespace {

// The folder part of a path without its trailing slash; "/" stays "/".
std::string FolderOf(const std::string& path) {
    // The last slash decides: in "/opt/zep/viewer" it is at 8, which gives "/opt/zep". A bare
    // "viewer" has none and gives ".".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The check keeps "/" from giving "//zepsdk.ini". An empty folder would turn the name into one
// under the root, so the caller puts "." in its place.
std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

#ifndef _WIN32
// readlink adds no terminator and cuts silently, so a result that fills the buffer counts as cut
// and is retried with 4096, 16384, 65536 and 262144 bytes. An empty result makes SettingsPathFor
// use the current folder.
std::string ReadLink(const char* link) {
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t length = ::readlink(link, buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE means that the buffer was too small. Other errors, or a failure with more
        // than 1 MiB, end in ".".
        if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
        buffer.resize(buffer.size() * 4);
    }
    return buffer.data();
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeFolder() {
    std::string home = EnvironmentValue("HOME");
    if (!home.empty()) return home;
    // Reached when HOME is unset or empty. The entry belongs to the C library, so its folder is
    // copied into the returned string.
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}
#endif

}  // namespace

// Asks the system only through the two callbacks. With /usr/bin/viewer in an unwritable folder and
// home /home/u, file is /home/u/.config/ZEPsam4/zepsdk.ini and seed is /usr/bin/zepsdk.ini.
SettingsPath SettingsPathFor(const SettingsPathInputs& inputs) {
    const std::string folder =
        inputs.executablePath.empty() ? inputs.currentDirectory : FolderOf(inputs.executablePath);
    const std::string beside = Join(folder.empty() ? "." : folder, kSettingsFileName);
    // Both must be writable, since replacing a file needs write access to its folder; a file that
    // does not exist yet passes.
    const bool besideWritable =
        inputs.canWriteIn(folder) && (!inputs.exists(beside) || inputs.canWriteIn(beside));
    if (besideWritable) return {beside, ""};

    std::string config = inputs.xdgConfigHome;
    if (config.empty() || config.front() != '/') {
        // Without any home folder there is nowhere else to go: keep the file beside the program.
        if (inputs.home.empty()) return {beside, ""};
        config = Join(inputs.home, ".config");
    }
    return {Join(Join(config, kUserConfigFolder), kSettingsFileName), beside};
}

#ifndef _WIN32  // the Windows build's inputs: settings_path_win32.cpp
SettingsPathInputs ProcessSettingsPathInputs() {
    SettingsPathInputs inputs;
    inputs.executablePath = ReadLink("/proc/self/exe");
    inputs.currentDirectory = CurrentDirectory();
    inputs.xdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    inputs.home = HomeFolder();
    // access(2) checks with the real user id, not the effective one.
    inputs.canWriteIn = [](const std::string& path) { return ::access(path.c_str(), W_OK) == 0; };
    inputs.exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };
    return inputs;
}
#endif

const SettingsPath& ProcessSettingsPath() {
    // Later changes to the environment or the current folder have no effect, and the reference
    // stays valid until the program exits.
    static const SettingsPath path = SettingsPathFor(ProcessSettingsPathInputs());
    return path;
}

}  // namespace zep3d::settings
