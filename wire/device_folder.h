// SPDX-License-Identifier: LGPL-2.1-or-later
// The device directory's conventions, kept alike by the library and the programs around it:
// where it is, which folders are trusted to hold boards, and which entries are boards. POSIX.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zep3d::wire {

// The device directory in use: $ZEP3D_DEVICE_DIR as given (the user's own choice); else the
// system folder the udev rule links real boards into (SystemDeviceFolder) while it exists and is
// trusted; else $XDG_RUNTIME_DIR/zep3d, else /tmp/zep3d-<uid>, each only while it is a private
// folder of the user (a real folder, not a link, owned by the user and writable by nobody else):
// any local user could make such a folder first and plant sockets in it that pose as boards.
// Nothing when the folder found is not private.
std::optional<std::string> DeviceDirectory();
// The user's own folder DeviceDirectory looks at when neither $ZEP3D_DEVICE_DIR nor the system
// folder is in use, private or not.
std::string DefaultDeviceFolder();

// The folder the udev rule links real boards into: /dev/zep3d. For tests only,
// $ZEP3D_TEST_SYSTEM_DEVICE_DIR names a stand-in.
std::string SystemDeviceFolder();
// Why the system folder is not used, or nothing when it is. It must exist as a real folder (not
// a link) that nobody but its owner may write, owned by root (a stand-in for tests may also be
// the user's own).
std::optional<std::string> SystemFolderProblem();

// Why `folder` is not private to the user, or nothing when it is (or does not exist).
std::optional<std::string> PrivateFolderProblem(const std::string& folder);
// Makes `folder` (not its parents) private to the user where it is missing: why it cannot be
// used as the user's own device folder, or nothing when it now is one.
std::optional<std::string> MakePrivateFolder(const std::string& folder);

// Why the entry at `path` is no board, or nothing when it may be one: after following its link
// it must be a UNIX socket or a character device node that the user may read and write.
std::optional<std::string> EntryProblem(const std::string& path);

// The entries of one class folder, sorted by name: the ones that may be boards (their index is
// the board's position) and the skipped ones with the reason.
struct ClassEntries {
    std::vector<std::string> boards;
    std::vector<std::pair<std::string, std::string>> skipped;
};
ClassEntries ListClassEntries(const std::string& classFolder);

}  // namespace zep3d::wire
