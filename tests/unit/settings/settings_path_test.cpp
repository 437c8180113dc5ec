// SPDX-License-Identifier: LGPL-2.1-or-later
// Where zepsdk.ini lives: beside the program, or in the user's configuration folder.
#include "settings/settings_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace zep3d::settings::test {
namespace {

// Checks how the place of zepsdk.ini is chosen, first by a table of made-up systems and then for
// the running test program. Each row fills a SettingsPathInputs whose two callbacks answer from
// the row's sets, so SettingsPathFor decides without touching the disk. The result has two parts:
// the file to use, and a seed that names the file beside the program when that one cannot be used.
struct PathCase {
    const char* name;
    std::string exe;
    // Looked up by exact path: listing "/opt/zep" does not make "/opt/zep/zepsdk.ini" read-only
    // too.
    std::set<std::string> readOnly;  // folders and files that cannot be written
    std::set<std::string> existing;  // files that exist
    std::string xdg;
    SettingsPath expected;
};

TEST(SettingsPathTest, FollowsTheRule) {
    // With the folder read-only, the file moves to .config/ZEPsam4 under home and the seed is set
    // even though no such file is listed as existing. In the next row the folder is writable but
    // the existing file is not, which has the same effect.
    const PathCase cases[] = {
        {"beside the program", "/opt/zep/ZEPsam4", {}, {}, "", {"/opt/zep/zepsdk.ini", ""}},
        {"program in the root", "/ZEPsam4", {}, {}, "", {"/zepsdk.ini", ""}},
        {"executable unknown", "", {}, {}, "", {"/home/u/camera/zepsdk.ini", ""}},
        {"folder read-only",
         "/opt/zep/ZEPsam4",
         {"/opt/zep"},
         {},
         "",
         {"/home/u/.config/ZEPsam4/zepsdk.ini", "/opt/zep/zepsdk.ini"}},
        {"file read-only",
         "/opt/zep/ZEPsam4",
         {"/opt/zep/zepsdk.ini"},
         {"/opt/zep/zepsdk.ini"},
         "/x/cfg",
         {"/x/cfg/ZEPsam4/zepsdk.ini", "/opt/zep/zepsdk.ini"}},
        {"relative XDG_CONFIG_HOME ignored",
         "/opt/zep/ZEPsam4",
         {"/opt/zep"},
         {},
         "cfg",
         {"/home/u/.config/ZEPsam4/zepsdk.ini", "/opt/zep/zepsdk.ini"}},
    };
    for (const PathCase& c : cases) {
        SettingsPathInputs inputs;
        inputs.executablePath = c.exe;
        inputs.currentDirectory = "/home/u/camera";
        inputs.xdgConfigHome = c.xdg;
        inputs.home = "/home/u";
        // Capturing the row by reference works because the callbacks are used within this
        // iteration.
        inputs.canWriteIn = [&](const std::string& p) { return !c.readOnly.contains(p); };
        inputs.exists = [&](const std::string& p) { return c.existing.contains(p); };
        const SettingsPath path = SettingsPathFor(inputs);
        EXPECT_EQ(path.file, c.expected.file) << c.name;
        EXPECT_EQ(path.seed, c.expected.seed) << c.name;
    }
}

TEST(SettingsPathTest, ProcessFileSitsBesideThisExecutable) {
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    const SettingsPath& path = ProcessSettingsPath();
    // In a read-only build folder the file would go elsewhere, so the checks below would not
    // apply.
    if (::access(exe.parent_path().c_str(), W_OK) != 0) GTEST_SKIP() << "build folder read-only";
    EXPECT_EQ(path.file, (exe.parent_path() / "zepsdk.ini").string());
    EXPECT_EQ(path.seed, "");
}

}  // namespace
}  // namespace zep3d::settings::test
