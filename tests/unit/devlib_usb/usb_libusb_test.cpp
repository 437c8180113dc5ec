// SPDX-License-Identifier: LGPL-2.1-or-later
// The libusb side of the USB binding: error mapping, opening nodes that are not boards, and a
// board on the bench when ZEP3D_TEST_USB_NODE names its usbdevfs node.
#include <gtest/gtest.h>
#include <libusb.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "devlib/port/device_directory.h"
#include "devlib/port/usb_binding.h"
#include "devlib/port/usb_errors.h"
#include "wire/board_protocol.h"

namespace zep3d::lib::test {
namespace {

namespace fs = std::filesystem;
using namespace wire::driver;

TEST(UsbErrors, LibusbResultsBecomeErrnoValues) {
    const std::pair<int, int> errors[] = {
        {LIBUSB_SUCCESS, 0},
        {5, 0},  // a positive count is no error
        {LIBUSB_ERROR_IO, EIO},
        {LIBUSB_ERROR_INVALID_PARAM, EINVAL},
        {LIBUSB_ERROR_ACCESS, EACCES},
        {LIBUSB_ERROR_NO_DEVICE, ENODEV},
        {LIBUSB_ERROR_NOT_FOUND, ENOENT},
        {LIBUSB_ERROR_BUSY, EBUSY},
        {LIBUSB_ERROR_TIMEOUT, ETIMEDOUT},
        {LIBUSB_ERROR_OVERFLOW, EOVERFLOW},
        {LIBUSB_ERROR_PIPE, EPIPE},
        {LIBUSB_ERROR_INTERRUPTED, EINTR},
        {LIBUSB_ERROR_NO_MEM, ENOMEM},
        {LIBUSB_ERROR_NOT_SUPPORTED, ENOTSUP},
        {LIBUSB_ERROR_OTHER, EIO},
        {-60, EIO},  // a code this build does not know
    };
    for (auto [libusb, expected] : errors)
        EXPECT_EQ(usb::ErrnoFromLibusbError(libusb), expected) << libusb;

    const std::pair<int, int> states[] = {
        {LIBUSB_TRANSFER_COMPLETED, 0},         {LIBUSB_TRANSFER_ERROR, EIO},
        {LIBUSB_TRANSFER_TIMED_OUT, ETIMEDOUT}, {LIBUSB_TRANSFER_CANCELLED, ECANCELED},
        {LIBUSB_TRANSFER_STALL, EPIPE},         {LIBUSB_TRANSFER_NO_DEVICE, ENODEV},
        {LIBUSB_TRANSFER_OVERFLOW, EOVERFLOW},  {99, EIO},
    };
    for (auto [status, expected] : states)
        EXPECT_EQ(usb::ErrnoFromTransferStatus(status), expected) << status;
}

TEST(UsbOpen, NodesThatAreNotBoardsFailWithASystemError) {
    uint32_t error = 0;
    EXPECT_FALSE(OpenUsbDevice("no/such/node", InterfaceClass::kPrimary, error));
    EXPECT_EQ(error, uint32_t(ENODEV));  // a link left behind by an unplugged board

    error = 0;
    EXPECT_FALSE(OpenUsbDevice("/dev/null", InterfaceClass::kPrimary, error));
    EXPECT_NE(error, 0u);
}

// A device directory of the test's own, made fresh and removed afterwards.
class ScratchDeviceDirectory {
public:
    ScratchDeviceDirectory() {
        std::string pattern = (fs::temp_directory_path() / "zep3d-usb-test.XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
        if (const char* old = std::getenv("ZEP3D_DEVICE_DIR")) previous_ = old;
        setenv("ZEP3D_DEVICE_DIR", path_.c_str(), 1);
    }
    ~ScratchDeviceDirectory() {
        if (previous_)
            setenv("ZEP3D_DEVICE_DIR", previous_->c_str(), 1);
        else
            unsetenv("ZEP3D_DEVICE_DIR");
        std::error_code ignored;  // a leftover temporary folder is harmless
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
    std::optional<std::string> previous_;
};

// A character device in the device directory goes to the USB binding; other files are no boards
// and take no position.
TEST(UsbOpen, DeviceDirectoryHandsCharacterDevicesToTheUsbBinding) {
    ScratchDeviceDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    fs::path classDir = directory.Path() / wire::driver::kPrimaryClassGuid;
    fs::create_directories(classDir);
    DirectoryPort port;
    uint32_t error = 0;

    fs::create_symlink("/dev/null", classDir / "1-1");
    EXPECT_FALSE(port.OpenDevicePath(InterfaceClass::kPrimary, 0, error));
    EXPECT_NE(error, 0u);
    EXPECT_NE(error, uint32_t(ENOTSUP));

    fs::remove(classDir / "1-1");
    std::ofstream(classDir / "1-1") << "not a device";
    EXPECT_FALSE(port.OpenDevicePath(InterfaceClass::kPrimary, 0, error));
    EXPECT_EQ(error, uint32_t(ENODEV));
}

// With a board attached: ZEP3D_TEST_USB_NODE=/dev/bus/usb/BBB/DDD (readable and writable).
TEST(UsbHardware, AttachedBoardAnswersItsDescriptorsAndPipes) {
    const char* node = std::getenv("ZEP3D_TEST_USB_NODE");
    if (!node || !*node) GTEST_SKIP() << "no board: set ZEP3D_TEST_USB_NODE to its usbdevfs node";
    uint32_t error = 0;
    auto handle = OpenUsbDevice(node, InterfaceClass::kPrimary, error);
    ASSERT_TRUE(handle) << "open failed with errno " << error;

    std::vector<uint8_t> buffer(wire::driver::kDescriptorMax);
    ExchangeResult r = handle->ControlExchange(wire::driver::kGetDeviceDescriptor, nullptr, 0,
                                               buffer.data(), wire::driver::kDeviceDescriptorSize);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, wire::driver::kDeviceDescriptorSize);
    EXPECT_EQ(buffer[1], 1);  // device descriptor type

    r = handle->ControlExchange(wire::driver::kGetInterfaceInfo, nullptr, 0, buffer.data(),
                                wire::driver::kInterfaceInfoMax);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(int32_t(wire::LoadLe32(&buffer[wire::driver::kInfoPipeCountOffset])), 0);

    uint8_t languages[4] = {0, 0, 0, 0};
    r = handle->ControlExchange(wire::driver::kGetStringDescriptor, languages, 4, buffer.data(),
                                wire::driver::kDescriptorMax);
    EXPECT_TRUE(r.ok) << r.error;
}

}  // namespace
}  // namespace zep3d::lib::test
