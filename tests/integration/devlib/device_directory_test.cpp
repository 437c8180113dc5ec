// SPDX-License-Identifier: LGPL-2.1-or-later
// The device directory is not trusted blindly: entries that are no boards take no position and
// are neither counted nor opened, and a last-resort folder others could have made holds no boards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "boardsim/simulator.h"
#include "wire/device_folder.h"
#include "wire/driver_codes.h"
#include "zep3d.h"

namespace zep3d::lib::test {
namespace {

namespace fs = std::filesystem;
namespace sim = zep3d::boardsim;

// A scratch folder for one test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/zep3d-dirtest-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::pair<uint32_t, uint32_t> CountAndListed() {
    uint32_t count = 0, listed = 8, ids[8] = {};
    (void)ZEP3D1_EnumDevice(1, &count, nullptr);
    (void)ZEP3D1_EnumDevice(1, &listed, ids);
    return {count, listed};
}

TEST(DeviceDirectory, EntriesThatAreNoBoardsAreNeitherCountedNorOpened) {
    ScratchFolder scratch;
    const fs::path devices = scratch.Path() / "devices";
    sim::SimulatorOptions options;
    options.deviceDir = devices;
    options.boards = {sim::BoardConfig{}};
    sim::Simulator simulator(std::move(options));
    const fs::path classFolder =
        devices / wire::driver::ClassGuid(wire::driver::InterfaceClass::kPrimary);
    // Hostile entries, named so that they sort before and after the board's socket.
    std::ofstream(classFolder / "0-regular-file") << "not a board";
    ASSERT_EQ(::mkfifo((classFolder / "0-fifo").c_str(), 0600), 0);  // opening it would wait
    fs::create_directory(classFolder / "0-folder");
    fs::create_symlink(scratch.Path() / "missing", classFolder / "0-dangling");
    std::ofstream(scratch.Path() / "plain") << "x";
    fs::create_symlink(scratch.Path() / "plain", classFolder / "zz-link-to-file");

    ASSERT_EQ(setenv("ZEP3D_DEVICE_DIR", devices.c_str(), 1), 0);
    ZEP3D1_Init();
    EXPECT_EQ(CountAndListed(), std::make_pair(1u, 1u));
    uint32_t count = 0, ids[8] = {};
    ASSERT_EQ(ZEP3D1_EnumDevice(1, &count, ids), ZEP3D_OK);
    ZEP3D1_DeviceSelect(ids[0]);
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_OK);  // the board keeps position 0
    ZEP3D1_Close(1);
    ZEP3D1_End();

    const wire::ClassEntries entries = wire::ListClassEntries(classFolder);
    EXPECT_EQ(entries.boards.size(), 1u);
    EXPECT_EQ(entries.skipped.size(), 5u);
    for (const auto& [path, why] : entries.skipped) EXPECT_FALSE(why.empty()) << path;
}

TEST(DeviceDirectory, ALastResortFolderIsUsedOnlyWhilePrivate) {
    ScratchFolder scratch;
    const fs::path folder = scratch.Path() / "zep3d";
    ASSERT_EQ(unsetenv("ZEP3D_DEVICE_DIR"), 0);
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1), 0);
    // No system folder, whatever boards this machine has attached.
    ASSERT_EQ(setenv("ZEP3D_TEST_SYSTEM_DEVICE_DIR", (scratch.Path() / "none").c_str(), 1), 0);
    struct Case {
        const char* name;
        std::function<void()> make;
        bool used;
    };
    const Case cases[] = {
        {"private",
         [&] {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
         },
         true},
        {"absent", [] {}, true},
        {"world-writable",
         [&] {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0777);
         },
         false},
        {"group-writable",
         [&] {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0770);
         },
         false},
        {"a link to a private folder",
         [&] {
             fs::create_directory(scratch.Path() / "elsewhere");
             fs::create_directory_symlink(scratch.Path() / "elsewhere", folder);
         },
         false},
        {"another owner",
         [&] {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             if (::chown(folder.c_str(), 65534, 65534) != 0) fs::remove(folder);
         },
         geteuid() != 0},  // only root can give a folder away; others see the absent case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        c.make();
        const std::optional<std::string> directory = wire::DeviceDirectory();
        EXPECT_EQ(directory.has_value(), c.used);
        if (directory) {
            EXPECT_EQ(*directory, folder.string());
        }
    }
    // A folder the user names is the user's choice, whoever may write to it.
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0777);
    ASSERT_EQ(setenv("ZEP3D_DEVICE_DIR", folder.c_str(), 1), 0);
    EXPECT_EQ(wire::DeviceDirectory(), folder.string());
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("ZEP3D_TEST_SYSTEM_DEVICE_DIR");
}

// Boards the udev rule links into the system folder (a stand-in here, named by the test-only
// variable) are found without settings, ahead of the user's own folder, while that folder is a
// real one nobody but its owner may write; the user's choice in ZEP3D_DEVICE_DIR comes first.
TEST(DeviceDirectory, TheSystemFolderComesBeforeTheUsersOwn) {
    ScratchFolder scratch;
    const fs::path system = scratch.Path() / "system";
    const fs::path own = scratch.Path() / "zep3d";
    fs::create_directory(own);
    ::chmod(own.c_str(), 0700);
    ASSERT_EQ(unsetenv("ZEP3D_DEVICE_DIR"), 0);
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1), 0);
    ASSERT_EQ(setenv("ZEP3D_TEST_SYSTEM_DEVICE_DIR", system.c_str(), 1), 0);
    struct Case {
        const char* name;
        std::function<void()> make;
        bool system;
    };
    const Case cases[] = {
        {"absent", [] {}, false},
        {"a real folder",
         [&] {
             fs::create_directory(system);
             ::chmod(system.c_str(), 0755);
         },
         true},
        {"world-writable",
         [&] {
             fs::create_directory(system);
             ::chmod(system.c_str(), 0777);
         },
         false},
        {"a link",
         [&] {
             fs::create_directory(scratch.Path() / "elsewhere");
             fs::create_directory_symlink(scratch.Path() / "elsewhere", system);
         },
         false},
        {"a file", [&] { std::ofstream(system) << "x"; }, false},
        {"another owner",
         [&] {
             fs::create_directory(system);
             ::chmod(system.c_str(), 0755);
             if (::chown(system.c_str(), 65534, 65534) != 0) fs::remove(system);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(system, ignored);
        c.make();
        EXPECT_EQ(wire::DeviceDirectory(), c.system ? system.string() : own.string());
        EXPECT_EQ(wire::SystemFolderProblem().has_value(), !c.system);
    }

    // The library finds a board served in the system folder.
    fs::remove_all(system);
    sim::SimulatorOptions options;
    options.deviceDir = system;
    options.boards = {sim::BoardConfig{}};
    sim::Simulator simulator(std::move(options));
    ::chmod(system.c_str(), 0755);
    ZEP3D1_Init();
    EXPECT_EQ(CountAndListed(), std::make_pair(1u, 1u));
    ZEP3D1_End();

    ASSERT_EQ(setenv("ZEP3D_DEVICE_DIR", own.c_str(), 1), 0);
    EXPECT_EQ(wire::DeviceDirectory(), own.string());
    unsetenv("ZEP3D_DEVICE_DIR");
    unsetenv("ZEP3D_TEST_SYSTEM_DEVICE_DIR");
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace zep3d::lib::test
