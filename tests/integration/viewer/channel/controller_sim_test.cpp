// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel controllers over simulated boards: open by board number, the picture wait, frames, I2C.
#include <thread>

#include "sim_harness.h"

namespace zep3d::viewer::test {
namespace {

using Texts = std::vector<std::string>;

// Runs controllers against healthy simulated boards and checks how a slot finds its board, how
// long it waits for a picture, what a fetched frame holds and what goes over I2C. Each test serves
// its boards first, then opens or starts a controller, and reads the outcome from return codes,
// the message sink or the board's own log. The picture wait is measured in pauses of the harness's
// sleeper rather than in time, and its onPause hook lets a test change things in the middle of a
// wait.
class ControllerSim : public SimHarness {};

TEST_F(ControllerSim, SlotOneListsTheBoardsWhenNoneCarriesItsNumberSlotTwoOpensIt) {
    Serve(BoardsNumbered({2}));
    EXPECT_EQ(Controller(1).Open(), ZEP3D_ERR_NO_DEVICE);
    // The word joins the board number in the upper half with the position in the lower: number 2
    // at position 0 is 00020000.
    EXPECT_EQ(sink_.Texts(), (Texts{"ulBoadNo=00000001", "3-[0]:num=00020000"}));
    EXPECT_FALSE(Controller(1).IsOpen());

    // The second slot's silence can only be checked once the first slot's listing is gone.
    sink_.Clear();
    EXPECT_EQ(Controller(2).Open(), ZEP3D_OK);
    EXPECT_TRUE(sink_.Texts().empty());
}

TEST_F(ControllerSim, EachSlotOpensTheFirstBoardCarryingItsNumber) {
    // Slot 1 has three candidates, at positions 1, 2 and 3, since only the low three bits count
    // and 9 & 7 is 1. The first of them must win.
    auto boards = BoardsNumbered({3, 1, 9, 1, 0});
    boards[1].width = 320;  // tells the first board numbered 1 from the second
    boards[3].width = 800;
    Serve(boards);
    ZEP3D_STATUS status{};
    ASSERT_EQ(Controller(1).Open(), ZEP3D_OK);
    ASSERT_EQ(Controller(1).GetStatus(status), ZEP3D_OK);
    // The width tells which board was opened: 320 was given to position 1 and 800 to position 3,
    // though both carry number 1.
    EXPECT_EQ(status.OrgSizeW, 320u);
    EXPECT_EQ(status.BoardNo, 1u);

    ASSERT_EQ(Controller(3).Open(), ZEP3D_OK);
    ASSERT_EQ(Controller(3).GetStatus(status), ZEP3D_OK);
    EXPECT_EQ(status.BoardNo, 3u);
    EXPECT_EQ(Controller(4).Open(), ZEP3D_ERR_NO_DEVICE);  // 9 & 7 is 1, and 0 matches nothing
    EXPECT_TRUE(sink_.Texts().empty());
}

TEST_F(ControllerSim, PictureWaitTimesOutByPollsWithTheBoardLeftOpen) {
    Serve(BoardsNumbered({1}));
    // Without camera power no picture appears, so the start has nothing to end its wait but the
    // timeout.
    SetCameraPower(0, false);
    ChannelController& controller = Controller(1);
    ASSERT_EQ(controller.Open(), ZEP3D_OK);
    struct Case {
        int32_t timeout;
        int pauses;
    };
    // A timeout of 3 allows 30 pauses, ten for each unit; a negative one gives up without pausing
    // at all.
    for (const Case c : {Case{3, 30}, Case{-1, 0}}) {
        sleeper_.pauses = 0;
        controller.SetMonitorTimeout(c.timeout);
        EXPECT_EQ(controller.StartMonitor(0, 0, 2048, 1536), kControllerFailure);
        EXPECT_EQ(sleeper_.pauses, c.pauses);
        // The next case relies on this too: it starts again without opening the board.
        EXPECT_TRUE(controller.IsOpen());
    }
    EXPECT_TRUE(sink_.Texts().empty());
}

TEST_F(ControllerSim, UnboundedPictureWaitEndsOnCancelOrOnThePicture) {
    Serve(BoardsNumbered({1}));
    SetCameraPower(0, false);
    ChannelController& controller = Controller(1);
    ASSERT_EQ(controller.Open(), ZEP3D_OK);
    controller.SetMonitorTimeout(0);
    // The hook runs from inside the wait, so the cancel arrives while StartMonitor is still
    // running. The 20th pause shows that a timeout of 0 did not end the wait earlier.
    sleeper_.onPause = [&](int pauses) {
        if (pauses == 20) {
            controller.CancelMonitorWait();
        }
    };
    EXPECT_EQ(controller.StartMonitor(0, 0, 2048, 1536), kControllerFailure);

    // Counts from zero again, so the 5 checked at the end belongs to the second wait alone.
    sleeper_.pauses = 0;
    sleeper_.onPause = [&](int pauses) {
        if (pauses == 5) {
            SetCameraPower(0, true);
        }
    };
    // The earlier cancel ended just its own wait: this start waits anew and succeeds as soon as
    // the camera has power.
    EXPECT_EQ(controller.StartMonitor(0, 0, 2048, 1536), ZEP3D_OK);
    EXPECT_EQ(sleeper_.pauses, 5);
}

TEST_F(ControllerSim, FetchesWholeFramesOfThePictureSize) {
    Serve(BoardsNumbered({1, 2}));
    for (int slot : {1, 2}) {
        ChannelController& controller = Controller(slot);
        StartStreaming(controller);
        controller.SetMonitorTimeout(kFetchBound);
        // One store takes all three frames, so it must be reusable from fetch to fetch.
        CFrameData store;
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_EQ(controller.FetchFrame(store, 0), 1);
        }
        EXPECT_EQ(store.Width(), 640u);
        EXPECT_EQ(store.Height(), 480u);
        // 640 * 480 * 2 is 614400 bytes, or 9600 blocks of 64, so no padding is added.
        EXPECT_EQ(store.Capacity(), 640 * 480 * 2);
        EXPECT_EQ(store.HeaderWord(8), 3000u);  // the board's frame rate x 100
    }
    EXPECT_TRUE(sink_.Texts().empty());
}

TEST_F(ControllerSim, FrameLengthNotAMultipleOfSixtyFourIsASizeError) {
    auto boards = BoardsNumbered({2});
    // 642 * 479 * 2 is 615036 bytes, which is 60 past a multiple of 64; rounding up gives 615040.
    boards[0].width = 642;
    boards[0].height = 479;
    Serve(boards);
    ChannelController& controller = Controller(2);
    StartStreaming(controller);
    controller.SetMonitorTimeout(kFetchBound);
    CFrameData store;
    // The request is 4 bytes longer than the frame; the board sends exactly the frame.
    EXPECT_EQ(controller.FetchFrame(store, 0), 0);
    EXPECT_EQ(store.Capacity(), 642 * 479 * 2 + 4);
    // The store keeps both figures apart: the capacity is the rounded request, the frame length
    // the picture's own size.
    EXPECT_EQ(store.FrameLength(), 642 * 479 * 2);
    EXPECT_EQ(sink_.Texts(), Texts{"CH.2 Error MonGetFrame Err"});
}

TEST_F(ControllerSim, RegisterReadsSendTheSubAddressThenReadWithTheReadOptions) {
    Serve(BoardsNumbered({1}));
    ChannelController& controller = Controller(1);
    ASSERT_EQ(controller.Open(), ZEP3D_OK);
    // The first byte is the sub-address, the second the value. The length of 1 passed below counts
    // the value only.
    const uint8_t write[] = {0x38, 0x40};
    ASSERT_EQ(controller.WriteI2C(0, 0x08, 1, write), ZEP3D_OK);

    // The sub-address goes in through the first byte and the value read comes back in the second,
    // which starts at 0 so that a read that did nothing would show.
    uint8_t data[2] = {0x38, 0};
    ASSERT_EQ(controller.ReadI2C(0x8000, 0x08, 1, data), ZEP3D_OK);
    EXPECT_EQ(data[1], 0x40);
    uint8_t pointerOnly[1] = {0x20};
    EXPECT_EQ(controller.ReadI2C(0, 0x08, 0, pointerOnly), ZEP3D_OK);

    const auto log = simulator_->GetBoard(0).WithModel([](sim::BoardModel& model) {
        // Copies the log into a vector, so the checks below work on a snapshot and not on the live
        // model.
        return std::vector<sim::I2cTransaction>(model.I2c().Log().begin(), model.I2c().Log().end());
    });
    // One entry for the write, two for the read (sub-address, then data) and one for the read of
    // length 0.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].options, 0x80008000u);  // sub-address write of the read
    EXPECT_TRUE(log[2].read);
    EXPECT_EQ(log[2].options, 0x80000000u);  // bit 15 cleared for the read itself
    EXPECT_FALSE(log[3].read);               // length 0: the sub-address only
    EXPECT_EQ(log[3].bytes, std::vector<uint8_t>{0x20});
}

}  // namespace
}  // namespace zep3d::viewer::test
