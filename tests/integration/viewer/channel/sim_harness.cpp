// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator harness of the channel integration tests.
#include "sim_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace zep3d::viewer::test {
namespace {

bool HasDeviceDirectory() {
    const char* dir = std::getenv("ZEP3D_DEVICE_DIR");
    return dir != nullptr && *dir != 0;
}

// The arguments this process was started with, from /proc/self/cmdline.
std::vector<std::string> OwnArguments() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(cmdline, argument, '\0');) {
        arguments.push_back(argument);
    }
    return arguments;
}

// The library builds attach to their shared board tables when they are loaded, each table named
// after ZEP3D_DEVICE_DIR as it is then. A run by hand without it would share its tables with
// every other such run of the same user, whose boards then count as in use. So such a run starts
// itself again with a private directory, set before the libraries load.
[[gnu::constructor]] void RunWithPrivateDeviceDirectory() {
    if (HasDeviceDirectory()) {
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zepctl-XXXXXX").string();
    std::vector<std::string> arguments = OwnArguments();
    if (mkdtemp(pattern.data()) == nullptr || arguments.empty()) {
        return;  // DeviceDirectory() reports it
    }
    setenv("ZEP3D_DEVICE_DIR", pattern.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    unsetenv("ZEP3D_DEVICE_DIR");  // exec failed: DeviceDirectory() reports it
}

}  // namespace

std::filesystem::path DeviceDirectory() {
    static const std::filesystem::path directory = [] {
        EXPECT_TRUE(HasDeviceDirectory()) << "set ZEP3D_DEVICE_DIR to a private directory";
        const char* dir = std::getenv("ZEP3D_DEVICE_DIR");
        return std::filesystem::path(dir != nullptr ? dir : "");
    }();
    return directory;
}

std::vector<sim::BoardConfig> BoardsNumbered(std::initializer_list<uint32_t> numbers) {
    std::vector<sim::BoardConfig> boards;
    for (uint32_t number : numbers) {
        sim::BoardConfig config;
        config.number = number;
        boards.push_back(config);
    }
    return boards;
}

void SimHarness::Serve(std::vector<sim::BoardConfig> boards) {
    sim::SimulatorOptions options;
    options.deviceDir = DeviceDirectory();
    options.boards = std::move(boards);
    simulator_ = std::make_unique<sim::Simulator>(std::move(options));
}

ChannelController& SimHarness::Controller(int slot) {
    auto& controller = controllers_[slot - 1];
    if (!controller) {
        controller = std::make_unique<ChannelController>(BindingOfSlot(slot), sink_, sleeper_);
        controller->SetBoardNo(static_cast<uint32_t>(slot));
    }
    return *controller;
}

void SimHarness::TearDown() {
    // Close what the test left open: the open marks are shared by every test of the program.
    for (auto& controller : controllers_) {
        if (controller) {
            controller->ResumeOperations();
            (void)controller->StopMonitor();
            (void)controller->Close();
            controller.reset();
        }
    }
    simulator_.reset();
}

void SimHarness::StartStreaming(ChannelController& controller) {
    ASSERT_EQ(controller.Open(), ZEP3D_OK);
    ASSERT_EQ(controller.StartMonitor(0, 0, 2048, 1536), ZEP3D_OK);
}

void SimHarness::ExpectUsableAfterwards(ChannelController& controller) {
    CFrameData drain;
    (void)controller.StopMonitor();
    for (int frames = 0; controller.IsFrameReady() == 1 && frames < 4; ++frames) {
        if (controller.ReadHeader(drain) != ZEP3D_OK ||
            controller.ReadFrame(drain, 0) != ZEP3D_OK) {
            break;
        }
    }
    EXPECT_EQ(controller.Close(), ZEP3D_OK);
    sink_.Clear();

    StartStreaming(controller);
    CFrameData store;
    controller.SetMonitorTimeout(kFetchBound);
    EXPECT_EQ(controller.FetchFrame(store, 0), 1);
    EXPECT_EQ(store.Width(), 640u);
    EXPECT_EQ(store.Height(), 480u);
    EXPECT_EQ(sink_.Texts(), std::vector<std::string>{});
}

void SimHarness::SetCameraPower(unsigned position, bool on) {
    simulator_->GetBoard(position).WithModel([on](sim::BoardModel& model) {
        model.I2c().Controller().Set(sim::reg::kCameraPower, on ? sim::reg::kCameraPowerBit : 0);
    });
}

}  // namespace zep3d::viewer::test
