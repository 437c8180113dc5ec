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

namespace zep3d {

std::string deviceDirectory() {
    if (const char* dir = std::getenv("ZEP3D_DEVICE_DIR"); dir && *dir) return dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/zep3d";
    return "/tmp/zep3d-" + std::to_string(getuid());
}

std::optional<std::string> interfaceEntry(const std::string& directory, InterfaceClass cls,
                                          unsigned position) {
    std::string classDir = directory + "/" + driver::classGuid(cls);
    DIR* dir = opendir(classDir.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(dir);
    if (position >= names.size()) return std::nullopt;
    std::sort(names.begin(), names.end());
    return classDir + "/" + names[position];
}

bool DirectoryPort::findInterface(InterfaceClass cls, unsigned position, uint32_t& error) {
    auto entry = interfaceEntry(deviceDirectory(), cls, position);
    struct stat st {};
    if (!entry || stat(entry->c_str(), &st) != 0) {
        error = ENODEV;
        return false;
    }
    return true;
}

std::unique_ptr<DeviceHandle> DirectoryPort::openDevicePath(InterfaceClass cls, unsigned position,
                                                            uint32_t& error) {
    auto entry = interfaceEntry(deviceDirectory(), cls, position);
    struct stat st {};
    if (!entry || stat(entry->c_str(), &st) != 0) {
        error = ENODEV;
        return nullptr;
    }
    if (S_ISSOCK(st.st_mode)) {
        return openSocketDevice([path = *entry](uint32_t& e) { return net::connectUnix(path, e); },
                                error);
    }
    if (S_ISCHR(st.st_mode)) return openUsbDevice(*entry, cls, error);  // a usbdevfs node
    error = ENOTSUP;
    return nullptr;
}

}  // namespace zep3d
