// SPDX-License-Identifier: LGPL-2.1-or-later
// The camera power toggle: the bit it flips, the captions, and each failing step.
#include "viewer/console/camera_power.h"

#include <gtest/gtest.h>

#include "console_harness.h"

namespace zep3d::viewer::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Slot 2 needs its own list because kOpenCalls is written for slot 1: the harness numbers the
// board after the slot, so 2 << 16 gives the 00020000 seen in DeviceSelect.
const Calls kOpenSlot2 = {"EnumDevice(count,1)", "EnumDevice(list,1)", "DeviceSelect(00020000)",
                          "Open(1)"};
// A register read is two transfers: a one-byte write that sets the register address, then the read
// itself. Both carry the 80000000 option, while the plain write below carries 0.
const Calls kReadPower = {"I2CWrite(00000008,1,80000000)", "I2CRead(00000008,1,80000000)"};
const Calls kWritePower = {"I2CWrite(00000008,2,00000000)"};

// The mask is 0x04. 0x05 (binary 101) becomes 0x01 and yields "CameraPowerOn"; 0x01 becomes 0x05
// and yields "CameraPowerOff". So a cleared bit goes with the On caption, and bit 0 survives both
// presses.
TEST(CameraPowerTest, TogglesBitTwoInTwoBracketsKeepingTheOtherBits) {
    ConsoleHarness h(2);
    h.fake.readValues = {0x05};
    EXPECT_EQ(ToggleCameraPower(h.controller, h.context), "CameraPowerOn");
    EXPECT_EQ(h.fake.Calls(),
              Seq({kOpenSlot2, kReadPower, kCloseCalls, kOpenSlot2, kWritePower, kCloseCalls}));
    // The first entry is the address phase of the read, the second the register 0x20 followed by
    // its new value.
    EXPECT_EQ(h.written, (std::vector<Bytes>{{0x20}, {0x20, 0x01}}));

    h.fake.readValues = {0x01};  // what the board holds now
    h.written.clear();
    EXPECT_EQ(ToggleCameraPower(h.controller, h.context), "CameraPowerOff");
    EXPECT_EQ(h.written, (std::vector<Bytes>{{0x20}, {0x20, 0x05}}));
    EXPECT_FALSE(h.controller.IsOpen());
}

// Board calls in order: open, read, close, open, write, close. The call numbered `failing`
// fails; its message follows, a failed access is followed by its close, and nothing else runs.
TEST(CameraPowerTest, EachFailingStepShowsItsMessageAndEndsThePress) {
    struct Case {
        int failing;
        // A pointer to member lets each row name the fake's result that is to fail, so one loop
        // body serves open, close and transfer failures.
        std::uint32_t test::FakeLibrary::*result;
        Calls calls;
    };
    using F = test::FakeLibrary;
    const std::string cannotOpen = Box("A ZEP device cannot be opened.");
    const std::string cannotClose = Box("A ZEP device cannot be closed.");
    // Rows 2 and 5 break the same i2cWriteResult but expect different boxes: in row 2 it hits the
    // address phase, so the press reports a reading error and I2CRead is never logged. After a
    // failed close, DeviceRelease is not expected either.
    const Case cases[] = {
        {1, &F::openResult, Seq({kOpenSlot2, {cannotOpen}})},
        {2, &F::i2cWriteResult,
         Seq({kOpenSlot2,
              {"I2CWrite(00000008,1,80000000)",
               Box("The error occurred during reading processing of I2C.")},
              kCloseCalls})},
        {3, &F::closeResult, Seq({kOpenSlot2, kReadPower, {"Close(1)", cannotClose}})},
        {4, &F::openResult, Seq({kOpenSlot2, kReadPower, kCloseCalls, kOpenSlot2, {cannotOpen}})},
        {5, &F::i2cWriteResult,
         Seq({kOpenSlot2,
              kReadPower,
              kCloseCalls,
              kOpenSlot2,
              kWritePower,
              {Box("The error occurred during writing processing of I2C.")},
              kCloseCalls})},
        {6, &F::closeResult,
         Seq({kOpenSlot2,
              kReadPower,
              kCloseCalls,
              kOpenSlot2,
              kWritePower,
              {"Close(1)", cannotClose}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ConsoleHarness h(2);
        h.fake.readValues = {0x05};
        int calls = 0;
        // The watch hook runs before each board call, so counting its runs numbers the steps.
        // Setting the result at that moment, not up front, lets the open of step 1 pass when step
        // 4 is the one to fail.
        h.context.watch = [&](ChannelController&) {
            if (++calls == c.failing) h.fake.*c.result = ZEP3D_ERR_DEVICE | 5;
            return std::shared_ptr<void>();
        };
        // No caption comes back even in row 6, where the new value has already been written and
        // just the close fails.
        EXPECT_EQ(ToggleCameraPower(h.controller, h.context), std::nullopt);
        EXPECT_EQ(h.fake.Calls(), c.calls);
    }
}

}  // namespace
}  // namespace zep3d::viewer::test
