// SPDX-License-Identifier: LGPL-2.1-or-later
// Running this program again with another device directory in its environment.
#include "client/directory_restart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace zep3d::client {
namespace {

// A variable's value as it was, to put back when the new run could not start.
struct SavedVariable {
    std::string name;
    std::optional<std::string> value;
};

SavedVariable Save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return {name, value ? std::optional<std::string>(value) : std::nullopt};
}

void Restore(const SavedVariable& saved) {
    if (saved.value) {
        ::setenv(saved.name.c_str(), saved.value->c_str(), 1);
    } else {
        ::unsetenv(saved.name.c_str());
    }
}

}  // namespace

int RestartWithDeviceDirectory(const std::string& directory, char** argv,
                               const std::vector<std::pair<std::string, std::string>>& also) {
    const char* current = std::getenv("ZEP3D_DEVICE_DIR");
    if (current != nullptr && directory == current) return 0;
    std::vector<SavedVariable> saved = {Save("ZEP3D_DEVICE_DIR")};
    ::setenv("ZEP3D_DEVICE_DIR", directory.c_str(), 1);
    for (const auto& [name, value] : also) {
        saved.push_back(Save(name));
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::execv("/proc/self/exe", argv);
    const int error = errno;
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) Restore(*it);
    return error;
}

}  // namespace zep3d::client
