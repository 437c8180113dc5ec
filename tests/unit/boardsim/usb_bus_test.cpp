// SPDX-License-Identifier: LGPL-2.1-or-later
// High-speed bulk timing: microframes of 13 packets, completion at the end of the microframe that
// carries the last packet, boards sharing a bus share its microframes.
#include "boardsim/device/usb_bus.h"

#include <gtest/gtest.h>

namespace zep3d::boardsim {
namespace {

using std::chrono::nanoseconds;

class UsbBusTest : public ::testing::Test {
protected:
    // The end of microframe `n` counted from the clock's present microframe.
    nanoseconds EndOf(int64_t n) const {
        return (clock_.Now() / kMicroframe + n + 1) * kMicroframe;
    }

    ManualClock clock_;
    UsbBus bus_{clock_};
};

TEST_F(UsbBusTest, ACommandAndItsAnswerTakeTwoMicroframes) {
    const nanoseconds start = clock_.Now() / kMicroframe * kMicroframe;
    const nanoseconds command = bus_.Book(64, 512);
    EXPECT_EQ(command, start + kMicroframe);
    clock_.Advance(command - clock_.Now());  // the answer is asked for once the command is done
    const nanoseconds answer = bus_.Book(512, 512);
    EXPECT_EQ(answer, start + 2 * kMicroframe);
}

TEST_F(UsbBusTest, TransfersFillMicroframesThirteenPacketsAtATime) {
    struct Case {
        size_t bytes;
        int64_t lastMicroframe;
    };
    // Each case starts on an idle bus in a fresh microframe.
    const Case cases[] = {
        {0, 0},  // a zero-length packet
        {1, 0},
        {13 * 512, 0},
        {13 * 512 + 1, 1},
        {26 * 512, 1},
        {26 * 512 + 1, 2},
        {2048 * 1536 * 2, 945},  // 12288 packets: 945.2 microframes
    };
    for (const Case& c : cases) {
        clock_.Advance(kMicroframe * 1000);
        EXPECT_EQ(bus_.Book(c.bytes, 512), EndOf(c.lastMicroframe)) << c.bytes;
    }
}

TEST_F(UsbBusTest, TransfersBookedTogetherQueueBehindEachOther) {
    // Two boards on one bus: 10 packets, then 10 more, share the first microframe's 13.
    EXPECT_EQ(bus_.Book(10 * 512, 512), EndOf(0));
    EXPECT_EQ(bus_.Book(10 * 512, 512), EndOf(1));
    EXPECT_EQ(bus_.Book(6 * 512, 512), EndOf(1));  // 7 + 6 = 13: still the second one
    EXPECT_EQ(bus_.Book(1, 512), EndOf(2));
    // A bus idle for a while starts again in the present microframe.
    clock_.Advance(kMicroframe * 10);
    EXPECT_EQ(bus_.Book(1, 512), EndOf(0));
}

}  // namespace
}  // namespace zep3d::boardsim
