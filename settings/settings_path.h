// SPDX-License-Identifier: LGPL-2.1-or-later
// Where the settings file zepsdk.ini lives: beside the executable, or in the user's folder.
#pragma once

#include <functional>
#include <string>

namespace zep3d::settings {

inline constexpr char kSettingsFileName[] = "zepsdk.ini";
// The folder of the settings file under the user's configuration folder.
inline constexpr char kUserConfigFolder[] = "ZEPsam4";

// The settings file: reads and writes go to file; while file does not exist, reads (and the
// first write, which keeps what it holds) take seed, when set, as the current content.
struct SettingsPath {
    std::string file;
    std::string seed;
};

// What the settings path is worked out from; the process's values come from
// ProcessSettingsPath(), tests give their own.
struct SettingsPathInputs {
    std::string executablePath;    // full path of the program file; empty when unknown
    std::string currentDirectory;  // used when the executable's path is unknown
    std::string xdgConfigHome;     // $XDG_CONFIG_HOME (used only when absolute)
    std::string home;              // $HOME, or the user database's home folder
    std::function<bool(const std::string& folder)> canWriteIn;
    std::function<bool(const std::string& file)> exists;
};

// The rule: the file zepsdk.ini in the executable's folder (the current folder when the
// executable's path is unknown). When that folder, or that file, cannot be written, the file
// is <config>/ZEPsam4/zepsdk.ini, <config> being $XDG_CONFIG_HOME or ~/.config, with the file
// beside the executable as its seed.
SettingsPath SettingsPathFor(const SettingsPathInputs& inputs);

// The inputs of this process: /proc/self/exe, the current folder, the environment, access(2).
SettingsPathInputs ProcessSettingsPathInputs();

// The settings path of this process, worked out once on first use (the application object
// calls it at construction, before anything reads settings).
const SettingsPath& ProcessSettingsPath();

}  // namespace zep3d::settings
