// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel controllers survive every fault a board can show, with the results and messages due.
#include <future>
#include <thread>

#include "sim_harness.h"
#include "wire/board_protocol.h"

namespace zep3d::viewer::test {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;
namespace cmd = zep3d::wire;

// Injects one board fault at a time into a simulated board and checks what the controller returns,
// which messages reach the sink and whether the board is left open. Most tests start streaming,
// set a fetch bound, arm the fault and then fetch, so that the fault meets the fetch and not the
// start. The others fault the start of monitoring, pull the board out, or stall it under a worker
// thread. The closing call to ExpectUsableAfterwards shows that the slot has recovered.
class ControllerFaults : public SimHarness {};

// One row of the fault table: the slot doubles as the number of the only board served, and the
// messages must match exactly and in order.
struct FetchFault {
    const char* name;
    std::function<void(sim::Simulator&)> inject;
    int slot;
    Texts messages;
};

TEST_F(ControllerFaults, FetchFailuresShowTheirMessagesAndTheSlotStaysUsable) {
    const FetchFault faults[] = {
        {"refused frame state",
         [](sim::Simulator& s) {
             s.Refuse(0, cmd::kGetStatus2, sim::board_status::kUnknownCommand);
         },
         1,
         {"CH.1 Error GetStatus2 Err"}},
        {"refused header",
         [](sim::Simulator& s) { s.Refuse(0, cmd::kMonGetHeader, 0x20); },
         2,
         {"MonGetHeader [E0000020]", "CH.2 Error MonGetHeader Err"}},
        {"empty header",
         [](sim::Simulator& s) { s.EmptyPayload(0, cmd::kMonGetHeader); },
         1,
         {"MonGetHeader [E0000000]", "CH.1 Error MonHeader Err"}},
        {"zero-size header",
         [](sim::Simulator& s) { s.ZeroHeader(0); },
         3,
         {"CH.3 Error MonGetHeader Err"}},
        {"refused frame",
         [](sim::Simulator& s) { s.Refuse(0, cmd::kMonGetFrame, sim::board_status::kNoData); },
         4,
         {"ZEPUSB20_MonGetFrame [E0000012]", "CH.4 Error MonGetFrame Err"}},
        {"short frame",
         [](sim::Simulator& s) { s.ShortFrame(0, 1000); },
         1,
         {"CH.1 Error MonGetFrame Err"}},
    };
    for (const FetchFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        Serve(BoardsNumbered({static_cast<uint32_t>(fault.slot)}));
        ChannelController& controller = Controller(fault.slot);
        StartStreaming(controller);
        // Without a bound, a fetch that gets no answer could wait until it is aborted.
        controller.SetMonitorTimeout(kFetchBound);
        // The simulator's calls take the board's position, so 0 is the only board served, whatever
        // its number.
        fault.inject(*simulator_);
        CFrameData store;
        EXPECT_EQ(controller.FetchFrame(store, 0), 0);
        EXPECT_EQ(sink_.Texts(), fault.messages);
        ExpectUsableAfterwards(controller);
        // Each round serves a board of its own, so the last one is taken down by hand. gtest runs
        // TearDown again after the test body.
        TearDown();
        // The next round compares the sink's whole contents, so messages of this one must not
        // remain.
        sink_.Clear();
    }
}

TEST_F(ControllerFaults, ZeroSizeHeaderResetsTheBoardAndSendsZeroParameters) {
    Serve(BoardsNumbered({1}));
    ChannelController& controller = Controller(1);
    StartStreaming(controller);
    controller.SetMonitorTimeout(kFetchBound);
    simulator_->ZeroHeader(0);
    CFrameData store;
    ASSERT_EQ(controller.FetchFrame(store, 0), 0);
    // WithModel hands the board's model to the lambda, which returns a copy of the last
    // parameters, so the check below works on a value of its own.
    const auto lastParam =
        simulator_->GetBoard(0).WithModel([](sim::BoardModel& model) { return model.LastParam(); });
    EXPECT_EQ(lastParam, std::vector<uint32_t>(6, 0));
}

TEST_F(ControllerFaults, LongFrameFillsTheRequestAndItsRestFailsTheNextFetch) {
    Serve(BoardsNumbered({1}));
    ChannelController& controller = Controller(1);
    StartStreaming(controller);
    controller.SetMonitorTimeout(kFetchBound);
    // The next frame is 4096 bytes longer than the 614400 that the fetch asks for.
    simulator_->LongFrame(0, 4096);
    CFrameData store;
    // The library reads no more than requested (AddressSanitizer watches the store) ...
    EXPECT_EQ(controller.FetchFrame(store, 0), 1);
    // 640 * 480 * 2 is 614400, a multiple of 64, so the request equals the frame and has no room
    // for the surplus.
    EXPECT_EQ(store.Capacity(), 640 * 480 * 2);
    // ... so the surplus arrives as a short transfer in place of the next frame.
    EXPECT_EQ(controller.FetchFrame(store, 0), 0);
    EXPECT_EQ(sink_.Texts(), Texts{"CH.1 Error MonGetFrame Err"});
    ExpectUsableAfterwards(controller);
}

// A short and a long frame fault waiting at once (both injected while no frame was fetched)
// once shaped one frame: short by 300 bytes and made up with 500 stale ones, it filled the
// request and was stored as whole. Each now shapes a frame of its own.
TEST_F(ControllerFaults, ShortAndLongFrameFaultsTogetherNeverPassAFrameAsWhole) {
    Serve(BoardsNumbered({1}));
    ChannelController& controller = Controller(1);
    StartStreaming(controller);
    controller.SetMonitorTimeout(kFetchBound);
    simulator_->ShortFrame(0, 300);
    simulator_->LongFrame(0, 500);
    CFrameData store;
    // The short fault comes first: 614400 - 300 leaves 614100 bytes, less than the request, so the
    // frame is rejected.
    EXPECT_EQ(controller.FetchFrame(store, 0), 0);
    EXPECT_EQ(sink_.Texts(), Texts{"CH.1 Error MonGetFrame Err"});
    // The long frame's own bytes come whole; its stale rest fails the fetch after it.
    EXPECT_EQ(controller.FetchFrame(store, 0), 1);
    // What is waiting now is the 500 surplus bytes, again far short of a frame.
    EXPECT_EQ(controller.FetchFrame(store, 0), 0);
    ExpectUsableAfterwards(controller);
}

TEST_F(ControllerFaults, StartFailureClosesTheBoardAndAFreshOpenWorks) {
    Serve(BoardsNumbered({2}));
    ChannelController& controller = Controller(2);
    ASSERT_EQ(controller.Open(), ZEP3D_OK);
    // Armed after the open, so that only the start command is refused.
    simulator_->Refuse(0, cmd::kMonStart, sim::board_status::kBadParameter);
    // The board's code is combined with the device error, so a caller can read the cause, 0x14,
    // from the result. No message is shown for it.
    EXPECT_EQ(controller.StartMonitor(0, 0, 2048, 1536), ZEP3D_ERR_DEVICE | 0x14u);
    EXPECT_FALSE(controller.IsOpen());
    EXPECT_TRUE(sink_.Texts().empty());
    ExpectUsableAfterwards(controller);
}

TEST_F(ControllerFaults, StatusFailureEndsThePictureWaitAndLeavesTheBoardOpen) {
    Serve(BoardsNumbered({1}));
    ChannelController& controller = Controller(1);
    ASSERT_EQ(controller.Open(), ZEP3D_OK);
    // Here the failure comes while the start waits for a picture. Unlike a refused start command,
    // it leaves the board open.
    simulator_->EmptyPayload(0, cmd::kGetStatus);
    EXPECT_EQ(controller.StartMonitor(0, 0, 2048, 1536), ZEP3D_ERR_DEVICE);
    EXPECT_TRUE(controller.IsOpen());
    ExpectUsableAfterwards(controller);
}

TEST_F(ControllerFaults, UnplugMidStreamFailsTheFetchAndAReplugRecovers) {
    Serve(BoardsNumbered({2}));
    ChannelController& controller = Controller(2);
    StartStreaming(controller);
    controller.SetMonitorTimeout(kFetchBound);
    CFrameData store;
    // A whole frame first, so the failure that follows can only come from the unplugging.
    ASSERT_EQ(controller.FetchFrame(store, 0), 1);
    simulator_->Unplug(0);
    EXPECT_EQ(controller.FetchFrame(store, 0), 0);
    EXPECT_EQ(sink_.Texts(), Texts{"CH.2 Error GetStatus2 Err"});
    // Stopping needs the board and so reports an error, yet the close after it must still succeed,
    // or the slot could not be opened again after the replug.
    EXPECT_NE(controller.StopMonitor(), ZEP3D_OK);
    EXPECT_EQ(controller.IsFrameReady(), 0);
    EXPECT_EQ(controller.Close(), ZEP3D_OK);
    EXPECT_EQ(controller.Open(), ZEP3D_ERR_NO_DEVICE);

    simulator_->Plug(0);
    ExpectUsableAfterwards(controller);
}

// A board that stops answering holds the worker inside FetchFrame; the abort frees it.
TEST_F(ControllerFaults, AbortFreesAWorkerStuckOnAStalledBoard) {
    for (const bool inFrame : {false, true}) {
        SCOPED_TRACE(inFrame ? "stalled in the frame" : "stalled board");
        Serve(BoardsNumbered({1}));
        ChannelController& controller = Controller(1);
        StartStreaming(controller);
        // Zero means no time limit, so nothing but the abort can end the fetch.
        controller.SetMonitorTimeout(0);
        inFrame ? simulator_->StallFrame(0) : simulator_->Stall(0);
        CFrameData store;
        // The async policy gives the fetch a thread of its own at once; a deferred one would run
        // only inside get() and block this thread.
        auto worker =
            std::async(std::launch::async, [&] { return controller.FetchFrame(store, 0); });
        // Still waiting after 300 ms: the worker really is stuck before the abort is tried.
        EXPECT_EQ(worker.wait_for(300ms), std::future_status::timeout);
        EXPECT_TRUE(controller.AbortOperations(5s));
        // An aborted fetch returns 0 like a failed one, but shows no message.
        EXPECT_EQ(worker.get(), 0);
        EXPECT_TRUE(sink_.Texts().empty());

        // The board answers again before operations resume; both are needed before the slot can be
        // used.
        simulator_->Release(0);
        controller.ResumeOperations();
        ExpectUsableAfterwards(controller);
        TearDown();
    }
}

}  // namespace
}  // namespace zep3d::viewer::test
