// SPDX-License-Identifier: LGPL-2.1-or-later
// The device directory's conventions.
#include "wire/device_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zep3d::wire {
namespace {

// Finds the folder that holds board entries and sorts the entries of a class folder into usable
// and skipped ones. DeviceDirectory tries an environment override, then the system folder, then
// the user's own. The checks return a reason as text, so an empty optional means no objection.
// Nothing is cached: environment and file system are read again on each call.
constexpr const char* kSystemDeviceFolder = "/dev/zep3d";
// Test-only: a stand-in for the system folder, so tests need no root-owned folder in /dev.
constexpr const char* kTestSystemFolderVariable = "ZEP3D_TEST_SYSTEM_DEVICE_DIR";

}  // namespace

std::optional<std::string> PrivateFolderProblem(const std::string& folder) {
    struct stat st {};
    // lstat reports a link itself; stat would follow it, and the link test below could not match.
    if (lstat(folder.c_str(), &st) != 0) return std::nullopt;  // absent: no boards either way
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is no folder";
    if (st.st_uid != getuid()) return "another user owns it";
    // Mode 0755 passes; 0775 leaves the group write bit set and is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write to it";
    return std::nullopt;
}

std::optional<std::string> MakePrivateFolder(const std::string& folder) {
    // A folder that already exists is no error here; it must pass the same checks as a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("cannot make it: ") + std::strerror(errno);
    struct stat st {};
    // Needed because PrivateFolderProblem reports no problem for a missing folder, which here
    // would count as success.
    if (lstat(folder.c_str(), &st) != 0) return std::string(std::strerror(errno));
    return PrivateFolderProblem(folder);
}

std::string DefaultDeviceFolder() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/zep3d";
    return "/tmp/zep3d-" + std::to_string(getuid());
}

std::string SystemDeviceFolder() {
    if (const char* standIn = std::getenv(kTestSystemFolderVariable); standIn && *standIn)
        return standIn;
    return kSystemDeviceFolder;
}

std::optional<std::string> SystemFolderProblem() {
    const char* standIn = std::getenv(kTestSystemFolderVariable);
    // An empty variable counts as unset, as in SystemDeviceFolder; the two tests must agree.
    const bool testing = standIn && *standIn;
    struct stat st {};
    if (lstat(SystemDeviceFolder().c_str(), &st) != 0) return "it does not exist";
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is no folder";
    if (st.st_uid != 0 && !(testing && st.st_uid == getuid())) return "root does not own it";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write to it";
    return std::nullopt;
}

std::optional<std::string> DeviceDirectory() {
    if (const char* dir = std::getenv("ZEP3D_DEVICE_DIR"); dir && *dir) return dir;
    if (!SystemFolderProblem()) return SystemDeviceFolder();
    std::string folder = DefaultDeviceFolder();
    // A missing folder passes this check, so the returned path need not exist yet.
    if (PrivateFolderProblem(folder)) return std::nullopt;
    return folder;
}

std::optional<std::string> EntryProblem(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "a link to nothing" : std::string(std::strerror(errno));
    }
    if (!S_ISSOCK(st.st_mode) && !S_ISCHR(st.st_mode)) {
        return S_ISDIR(st.st_mode)    ? "a folder, not a board"
               : S_ISFIFO(st.st_mode) ? "a pipe, not a board"
                                      : "neither a socket nor a device node";
    }
    // Connecting to a socket or driving a device needs both rights, so read access alone is not
    // enough.
    if (access(path.c_str(), R_OK | W_OK) != 0) return "this user may not open it";
    return std::nullopt;
}

ClassEntries ListClassEntries(const std::string& classFolder) {
    ClassEntries entries;
    DIR* dir = opendir(classFolder.c_str());
    if (!dir) return entries;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        // Leaves out "." and ".." along with hidden names.
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(dir);
    // readdir gives no fixed order. Sorting makes positions repeatable, and skipped entries take
    // none: with a, b, c and b skipped, c gets index 1.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = classFolder + "/" + name;
        if (std::optional<std::string> problem = EntryProblem(path)) {
            entries.skipped.emplace_back(path, *problem);
        } else {
            entries.boards.push_back(path);
        }
    }
    return entries;
}

}  // namespace zep3d::wire
