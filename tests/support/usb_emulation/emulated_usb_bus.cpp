// SPDX-License-Identifier: LGPL-2.1-or-later
// The test bed of emulated boards: sysfs device, device node, udev-style link, ioctl handler.
#include "emulated_usb_bus.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "boardsim/device/usb_descriptors.h"
#include "usbdevfs_board.h"
#include "wire/board_protocol.h"

namespace zep3d::test::usbemu {

namespace fs = std::filesystem;

namespace {

std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void Attach(UMockdevTestbed* testbed, const std::string& node, UMockdevIoctlBase* handler) {
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, node.c_str(), handler, &error)) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot attach to " + node + ": " + message);
    }
}

}  // namespace

// umockdev answers only from inside a test bed (its /sys is the test bed's) and keeps its first
// answer, so it is asked with one in place.
bool EmulatedUsbBus::Available() {
    static const bool active = [] {
        UMockdevTestbed* probe = umockdev_testbed_new();
        bool inside = umockdev_in_mock_environment();
        g_object_unref(probe);
        return inside;
    }();
    return active;
}

EmulatedUsbBus::EmulatedUsbBus()
    : testbed_(umockdev_testbed_new()), directory_("/dev/zep3d-" + std::to_string(getpid())) {}

EmulatedUsbBus::~EmulatedUsbBus() {
    // The test bed first, so that no new request reaches a board; then the URB threads.
    g_object_unref(testbed_);
    for (auto& board : boards_) board->Shutdown();
}

std::string EmulatedUsbBus::AddBoard(boardsim::BoardDevice& board,
                                     wire::driver::InterfaceClass cls) {
    const unsigned number = unsigned(boards_.size()) + 2;
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03u", number);
    const std::string kernelName = "1-" + std::to_string(number - 1);

    // What usbdevfs reads give and sysfs holds: the device descriptor, then the configuration.
    std::vector<uint8_t> descriptors = boardsim::DeviceDescriptor();
    const std::vector<uint8_t> configuration = boardsim::ConfigurationDescriptor(board.Config());
    descriptors.insert(descriptors.end(), configuration.begin(), configuration.end());
    const std::string devnum = std::to_string(number);
    gchar* syspath = umockdev_testbed_add_device(
        testbed_, "usb", kernelName.c_str(), nullptr,
        // attributes
        "idVendor", Hex4(wire::LoadLe16(&descriptors[8])).c_str(), "idProduct",
        Hex4(wire::LoadLe16(&descriptors[10])).c_str(), "busnum", "1", "devnum", devnum.c_str(),
        "speed", "480", "bConfigurationValue", "1", nullptr,
        // properties
        "DEVNAME", node, "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", node + 17, nullptr);
    if (!syspath) throw std::runtime_error("cannot add the board's USB device");
    umockdev_testbed_set_attribute_binary(testbed_, syspath, "descriptors", descriptors.data(),
                                          int(descriptors.size()));
    g_free(syspath);

    gchar* rootText = umockdev_testbed_get_root_dir(testbed_);
    const fs::path root = rootText;
    g_free(rootText);
    WriteFile(root / (node + 1), descriptors);

    // The link the udev rule makes: <directory>/<class>/<kernel name> -> ../../bus/usb/BBB/DDD.
    const std::string link =
        DeviceDirectory() + "/" + wire::driver::ClassGuid(cls) + "/" + kernelName;
    fs::create_directories((root / (link.c_str() + 1)).parent_path());
    fs::create_symlink(fs::path("../..") / (node + 5), root / (link.c_str() + 1));

    auto emulated = UsbdevfsBoard::Create(board, number);
    // umockdev finds a node's handler by the path that was opened, so the link gets it too.
    Attach(testbed_, node, emulated->Handler());
    Attach(testbed_, link, emulated->Handler());
    boards_.push_back(std::move(emulated));
    return node;
}

}  // namespace zep3d::test::usbemu
