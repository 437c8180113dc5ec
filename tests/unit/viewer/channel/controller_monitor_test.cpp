// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel controller: waiting for the input picture, starting and stopping the stream.
#include <gtest/gtest.h>

#include "controller_harness.h"

namespace zep3d::viewer::test {
namespace {

using Calls = std::vector<std::string>;

// A board that never sees an input picture.
void NoInputPicture(FakeLibrary& fake) {
    fake.getStatus = [](ZEP3D_STATUS& status) {
        status.OrgSizeW = 0;
        // A valid height with a zero width still counts as no picture, so the wait cannot be
        // judging by height alone.
        status.OrgSizeH = 480;
        return ZEP3D_OK;
    };
}

TEST(ControllerStartMonitor, ClosedControllerGivesNoDeviceAndCallsNothing) {
    ControllerHarness h(1);
    // Leaves an empty list, so a single library call made by StartMonitor would show. The board is
    // deliberately not opened.
    h.fake.ClearCalls();
    EXPECT_EQ(h.controller.StartMonitor(0, 0, 2048, 1536), ZEP3D_ERR_NO_DEVICE);
    EXPECT_TRUE(h.fake.Calls().empty());
}

TEST(ControllerStartMonitor, StartsTheStreamWithTheCutWindowOnceAPictureIsSeen) {
    ControllerHarness h(1);
    h.OpenBoard();
    int polls = 0;
    h.fake.getStatus = [&](ZEP3D_STATUS& status) {
        // The width appears at the third read, which leaves two pauses in between.
        status.OrgSizeW = ++polls >= 3 ? 1920u : 0u;
        status.OrgSizeH = 1080;
        return ZEP3D_OK;
    };
    EXPECT_EQ(h.controller.StartMonitor(8, 16, 640, 480), ZEP3D_OK);
    EXPECT_EQ(h.fake.Calls(),
              (Calls{"GetStatus", "GetStatus", "GetStatus", "MonStart(8,16,640,480)"}));
    EXPECT_EQ(h.sleeper.pauses, 2);
    // The picture wait pauses 100 ms between status reads.
    EXPECT_EQ(h.sleeper.Lengths(),
              std::set<std::chrono::milliseconds>{std::chrono::milliseconds{100}});
    EXPECT_TRUE(h.controller.IsOpen());
}

TEST(ControllerStartMonitor, TimeOutBoundsTheWaitByPolls) {
    struct Case {
        int32_t timeout;
        int polls;
        int pauses;
    };
    // The limit is ten pauses per unit plus a first read: 3 gives 30 pauses and 31 reads, about 3
    // seconds at 100 ms each. A negative time-out still reads the status once and then gives up
    // without pausing.
    for (const Case c : {Case{3, 31, 30}, Case{1, 11, 10}, Case{-1, 1, 0}, Case{-500, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "time-out " << c.timeout);
        ControllerHarness h(1);
        h.OpenBoard();
        NoInputPicture(h.fake);
        h.controller.SetMonitorTimeout(c.timeout);
        EXPECT_EQ(h.controller.StartMonitor(0, 0, 2048, 1536), kControllerFailure);
        EXPECT_EQ(h.fake.CountCalls("GetStatus"), c.polls);
        EXPECT_EQ(h.sleeper.pauses, c.pauses);
        EXPECT_EQ(h.fake.CountCalls("MonStart"), 0);
        // Giving up on the picture leaves the board open, unlike a failed stream start.
        EXPECT_TRUE(h.controller.IsOpen());
        EXPECT_TRUE(h.sink.Texts().empty());
    }
}

TEST(ControllerStartMonitor, HugeTimeOutDoesNotOverflowIntoAnImmediateGiveUp) {
    ControllerHarness h(1);
    h.OpenBoard();
    NoInputPicture(h.fake);
    // Ten polls per unit would make 21474836470, which wraps to -10 in 32 bits and would look like
    // a limit already passed.
    h.controller.SetMonitorTimeout(INT32_MAX);
    // The sleeper calls this from inside the wait with its running count of pauses, so the cancel
    // comes at a known point and needs no second thread.
    h.sleeper.onPause = [&](int pauses) {
        if (pauses == 50) {
            h.controller.CancelMonitorWait();
        }
    };
    EXPECT_EQ(h.controller.StartMonitor(0, 0, 2048, 1536), kControllerFailure);
    // Exactly 50 means that the cancel ended the wait, not the time-out.
    EXPECT_EQ(h.sleeper.pauses, 50);
}

TEST(ControllerStartMonitor, WithoutTimeOutWaitsUntilCancelled) {
    ControllerHarness h(1);
    h.OpenBoard();
    NoInputPicture(h.fake);
    h.sleeper.onPause = [&](int pauses) {
        if (pauses == 200) {
            h.controller.CancelMonitorWait();
        }
    };
    EXPECT_EQ(h.controller.StartMonitor(0, 0, 2048, 1536), kControllerFailure);
    // The status is read before each pause and once more after the pause that cancelled, hence 201
    // reads for 200 pauses.
    EXPECT_EQ(h.fake.CountCalls("GetStatus"), 201);
    EXPECT_TRUE(h.controller.IsOpen());

    // The next start waits afresh: the wait flag is set again on entry.
    h.fake.ClearCalls();
    // The sleeper's count carries on from 200, so 203 is the third pause of this second wait,
    // which makes 4 reads.
    h.sleeper.onPause = [&](int pauses) {
        if (pauses == 203) {
            h.controller.CancelMonitorWait();
        }
    };
    EXPECT_EQ(h.controller.StartMonitor(0, 0, 2048, 1536), kControllerFailure);
    EXPECT_EQ(h.fake.CountCalls("GetStatus"), 4);
}

TEST(ControllerStartMonitor, StatusFailureIsReturnedAndTheBoardStaysOpen) {
    ControllerHarness h(1);
    h.OpenBoard();
    h.fake.getStatus = [](ZEP3D_STATUS&) { return ZEP3D_ERR_DEVICE | 0x6Eu; };
    EXPECT_EQ(h.controller.StartMonitor(0, 0, 2048, 1536), ZEP3D_ERR_DEVICE | 0x6Eu);
    EXPECT_TRUE(h.controller.IsOpen());
    // One failed read ends the wait; the status is not tried again.
    EXPECT_EQ(h.fake.Calls(), Calls{"GetStatus"});
}

TEST(ControllerStartMonitor, StreamStartFailureStopsAndClosesKeepingTheSelection) {
    ControllerHarness h(1);
    h.OpenBoard();
    h.fake.monStartResult = ZEP3D_ERR_DEVICE | 0x11u;
    EXPECT_EQ(h.controller.StartMonitor(1, 2, 3, 4), ZEP3D_ERR_DEVICE | 0x11u);
    EXPECT_FALSE(h.controller.IsOpen());
    // The order is fixed: the stream is stopped before the board is closed. The error returned
    // above is that of MonStart, not of the clean-up calls.
    EXPECT_EQ(h.fake.Calls(), (Calls{"GetStatus", "MonStart(1,2,3,4)", "MonStop", "Close(1)"}));

    // A later Open starts afresh with enumeration.
    h.fake.ClearCalls();
    EXPECT_EQ(h.controller.Open(), ZEP3D_OK);
    EXPECT_EQ(h.fake.CountCalls("EnumDevice"), 2);
}

TEST(ControllerStopMonitor, ResetsTheBusOnlyWhenTheStopFails) {
    struct Case {
        uint32_t stopResult;
        Calls calls;
    };
    for (const Case& c :
         {Case{ZEP3D_OK, {"MonStop"}}, Case{ZEP3D_ERR_DEVICE | 5u, {"MonStop", "BusReset"}}}) {
        ControllerHarness h(2);
        h.OpenBoard();
        h.fake.monStopResult = c.stopResult;
        // Differs from the stop's own code, so the check below also proves that a failing bus
        // reset does not replace the result of MonStop.
        h.fake.busResetResult = ZEP3D_ERR_DEVICE | 1u;
        EXPECT_EQ(h.controller.StopMonitor(), c.stopResult);
        EXPECT_EQ(h.fake.Calls(), c.calls);
    }
}

TEST(ControllerParameters, SetParamAndStatusPassThrough) {
    ControllerHarness h(1);
    h.OpenBoard();
    h.fake.setParamResult = ZEP3D_ERR_PARAMETER;
    EXPECT_EQ(h.controller.SetParam(0x41, 1, 2, 3, 4, 5), ZEP3D_ERR_PARAMETER);
    h.fake.getStatus = [](ZEP3D_STATUS& status) {
        // The hook fills in a field and fails as well: the caller gets the error and still sees
        // what the library wrote.
        status.BoardNo = 7;
        return ZEP3D_ERR_DEVICE;
    };
    ZEP3D_STATUS status{};
    EXPECT_EQ(h.controller.GetStatus(status), ZEP3D_ERR_DEVICE);
    EXPECT_EQ(status.BoardNo, 7u);
    EXPECT_EQ(h.fake.Calls(), (Calls{"SetParam(00000041,00000001,00000002,00000003,00000004,"
                                     "00000005)",
                                     "GetStatus"}));
}

TEST(ControllerI2C, WriteSendsSubAddressAndValuesWithOptionsUnchanged) {
    ControllerHarness h(1);
    h.OpenBoard();
    const uint8_t data[] = {0x38, 0xAA, 0xBB};
    h.fake.i2cWriteResult = ZEP3D_ERR_DEVICE | 0x21u;
    // The length counts the values without the sub-address in data[0], so 2 puts 3 bytes on the
    // bus.
    EXPECT_EQ(h.controller.WriteI2C(0x8000, 0x08, 2, data), ZEP3D_ERR_DEVICE | 0x21u);
    EXPECT_EQ(h.fake.Calls(), Calls{"I2CWrite(00000008,3,00008000)"});
    EXPECT_EQ(h.fake.lastWritten, (std::vector<uint8_t>{0x38, 0xAA, 0xBB}));
}

TEST(ControllerI2C, ReadWritesTheSubAddressThenReadsBehindIt) {
    struct Case {
        uint32_t length;
        uint32_t writeResult;
        uint32_t readResult;
        Calls calls;
        uint32_t result;
    };
    // Options 0x8001 go out as 0x80008001 for the write and 0x80000001 for the read: both gain the
    // top bit and the read loses 0x8000. A failed write or a length of 0 ends the operation after
    // the write, so in the fourth row the prepared read error does not surface.
    const Case cases[] = {
        {3,
         ZEP3D_OK,
         ZEP3D_OK,
         {"I2CWrite(00000008,1,80008001)", "I2CRead(00000008,3,80000001)"},
         ZEP3D_OK},
        {3,
         ZEP3D_OK,
         ZEP3D_ERR_DEVICE | 2u,
         {"I2CWrite(00000008,1,80008001)", "I2CRead(00000008,3,80000001)"},
         ZEP3D_ERR_DEVICE | 2u},
        {0,
         ZEP3D_ERR_DEVICE | 3u,
         ZEP3D_OK,
         {"I2CWrite(00000008,1,80008001)"},
         ZEP3D_ERR_DEVICE | 3u},
        {0, ZEP3D_OK, ZEP3D_ERR_DEVICE, {"I2CWrite(00000008,1,80008001)"}, ZEP3D_OK},
        {2,
         ZEP3D_ERR_DEVICE | 4u,
         ZEP3D_OK,
         {"I2CWrite(00000008,1,80008001)"},
         ZEP3D_ERR_DEVICE | 4u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " write " << c.writeResult);
        ControllerHarness h(1);
        h.OpenBoard();
        h.fake.i2cWriteResult = c.writeResult;
        h.fake.i2cReadResult = c.readResult;
        h.fake.readValues = {0x11, 0x22, 0x33};
        // Element 0 holds the sub-address to send and the values land behind it, so the buffer
        // needs one byte more than the length. The 0xEE filler shows whether a byte was
        // overwritten.
        uint8_t data[4] = {0x0A, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(h.controller.ReadI2C(0x8001, 0x08, c.length, data), c.result);
        EXPECT_EQ(h.fake.Calls(), c.calls);
        // The sub-address goes out alone, whatever length is to be read.
        EXPECT_EQ(h.fake.lastWritten, std::vector<uint8_t>{0x0A});
        // Two calls mean that the read took place. This includes the row where it fails, since the
        // fake delivers its values in that case too.
        if (c.calls.size() == 2) {
            EXPECT_EQ(data[1], 0x11);
            EXPECT_EQ(data[3], 0x33);
        }
    }
}

}  // namespace
}  // namespace zep3d::viewer::test
