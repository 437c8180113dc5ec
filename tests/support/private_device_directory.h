// SPDX-License-Identifier: LGPL-2.1-or-later
// Gives a test program a device directory of its own before the device library loads.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zep3d::test {

// The library keys its shared board table to the device directory it sees when it loads, so a
// program that chooses its own folder must have it in the environment from the start. When
// ZEP3D_DEVICE_DIR is not set, this makes a fresh folder, sets the variable and runs the program
// again (it returns only when that fails). The folder is the caller's to remove at the end: see
// OwnsDeviceDirectory.
inline void EnsurePrivateDeviceDirectory(char** argv, const char* prefix) {
    if (const char* dir = std::getenv("ZEP3D_DEVICE_DIR"); dir != nullptr && *dir != 0) {
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    setenv("ZEP3D_DEVICE_DIR", pattern.c_str(), 1);
    setenv("ZEP_OWN_DEVICE_DIR", "1", 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "could not run again with a device directory of its own\n");
}

// True in the run that EnsurePrivateDeviceDirectory started: the folder is to be removed.
inline bool OwnsDeviceDirectory() { return std::getenv("ZEP_OWN_DEVICE_DIR") != nullptr; }

}  // namespace zep3d::test
