// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding device interfaces in the device directory.
#include "device_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "socket_binding.h"
#include "usb_binding.h"
#include "wire/board_owner.h"
#include "wire/device_folder.h"

namespace zep3d::lib {

// Turns an interface class and position into a board entry's path, and opens that entry with the
// binding its file type calls for. The port's three methods each resolve the position through
// InterfaceEntry, which asks for the listing again on every call, so a position may name another
// board once entries change.
std::optional<std::string> InterfaceEntry(InterfaceClass cls, unsigned position) {
    const std::optional<std::string> directory = wire::DeviceDirectory();
    if (!directory) return std::nullopt;  // an untrusted last-resort folder holds no boards
    const wire::ClassEntries entries =
        wire::ListClassEntries(*directory + "/" + wire::driver::ClassGuid(cls));
    if (position >= entries.boards.size()) return std::nullopt;
    return entries.boards[position];
}

bool DirectoryPort::FindInterface(InterfaceClass cls, unsigned position, uint32_t& error) {
    if (!InterfaceEntry(cls, position)) {
        error = ENODEV;
        return false;
    }
    return true;
}

std::unique_ptr<DeviceHandle> DirectoryPort::OpenDevicePath(InterfaceClass cls, unsigned position,
                                                            uint32_t& error) {
    auto entry = InterfaceEntry(cls, position);
    struct stat st {};
    // stat follows links, so a link to a USB node is seen as the character device itself. An entry
    // that vanished after the listing counts as absent.
    if (!entry || stat(entry->c_str(), &st) != 0) {
        error = ENODEV;
        return nullptr;
    }
    std::unique_ptr<DeviceHandle> handle;
    if (S_ISSOCK(st.st_mode)) {
        // The connector owns a copy of the path because it outlives this call: the socket device
        // connects again for each bus reset.
        handle = OpenSocketDevice(
            [path = *entry](uint32_t& e) { return net::ConnectUnix(path, e); }, error);
    } else if (S_ISCHR(st.st_mode)) {
        handle = OpenUsbDevice(*entry, cls, error);  // a usbdevfs node, whatever links to it
    } else {
        error = ENOTSUP;
    }
    if (handle) handle->identity = wire::EntryIdentity(st).value_or("");
    return handle;
}

std::string DirectoryPort::IdentityAt(InterfaceClass cls, unsigned position) {
    auto entry = InterfaceEntry(cls, position);
    struct stat st {};
    if (!entry || stat(entry->c_str(), &st) != 0) return {};
    return wire::EntryIdentity(st).value_or("");
}

}  // namespace zep3d::lib
