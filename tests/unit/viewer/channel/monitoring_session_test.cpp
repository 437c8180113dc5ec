// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitoring session over the fake library: start, frames through the rings, the bounded
// stop, the drain and the forced end of a worker that does not end by itself.
#include "viewer/channel/monitoring_session.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "counting_sleeper.h"
#include "fake_library.h"
#include "tests/support/message_sink/recording_message_sink.h"

namespace zep3d::viewer {
namespace {

using namespace std::chrono_literals;
using test::CountingSleeper;
using test::FakeLibrary;

// Four controllers over one fake library; the boards of the slots listed are present.
class Session : public ::testing::Test {
protected:
    void SetUp() override {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            bindings_[slot - 1] = std::make_unique<SlotBinding>(fake_.Exports(), TextsOfSlot(slot));
            controllers_[slot - 1] =
                std::make_unique<ChannelController>(*bindings_[slot - 1], sink_, sleeper_);
            pointers_[slot - 1] = controllers_[slot - 1].get();
            fake_.boards.push_back(static_cast<uint32_t>(slot) << 16 | (slot - 1));
        }
        // The stop's looks take a little real time, so a worker that is ending gets to end.
        sessionSleeper_.onPause = [](int) { std::this_thread::sleep_for(10ms); };
        // After a stream stop the board has no frame left, unless a test says otherwise.
        fake_.getStatus2 = [this](uint32_t& state) {
            state = fake_.CountCalls("MonStop") > 0 && waitingAfterStop_-- <= 0 ? 0 : 2;
            return ZEP3D_OK;
        };
    }

    void Present(std::initializer_list<int> slots) {
        for (int slot : slots) {
            controllers_[slot - 1]->SetPresent(true);
        }
    }

    // Waits (bounded) for a frame of the slot and hands it back.
    bool FrameArrives(MonitoringSession& session, int slot) {
        for (int tries = 0; tries < 2000; ++tries) {
            if (CFrameData* frame = session.TakeFrame(slot)) {
                const bool sized = frame->Width() == 640 && frame->Height() == 480;
                session.GiveBack(*frame);
                return sized;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    SessionTimings Timings() const {
        SessionTimings timings;
        timings.abortBound = 1s;
        return timings;
    }

    FakeLibrary fake_;
    RecordingMessageSink sink_;
    CountingSleeper sleeper_;         // the controllers' pauses
    CountingSleeper sessionSleeper_;  // the stop's looks at the workers
    std::atomic<int> waitingAfterStop_{0};
    std::array<std::unique_ptr<SlotBinding>, kSlotCount> bindings_;
    std::array<std::unique_ptr<ChannelController>, kSlotCount> controllers_;
    std::array<ChannelController*, kSlotCount> pointers_{};
};

TEST_F(Session, StartsNothingWithoutABoard) {
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    EXPECT_EQ(session.Start({}), MonitoringSession::StartResult::kNoBoard);
    EXPECT_FALSE(session.IsRunning());
    EXPECT_EQ(fake_.CountCalls("Open"), 0);
}

TEST_F(Session, RunsOneWorkerPerPresentBoardAndStopsThemWithinOneLook) {
    Present({1, 3});
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    SessionSettings settings;
    settings.cutWidth = 640;
    settings.cutHeight = 480;
    ASSERT_EQ(session.Start(settings), MonitoringSession::StartResult::kStarted);
    EXPECT_TRUE(session.IsRunning());
    EXPECT_TRUE(session.RunFlag());
    EXPECT_TRUE(FrameArrives(session, 1));
    EXPECT_TRUE(FrameArrives(session, 3));
    EXPECT_EQ(session.TakeFrame(2), nullptr);
    EXPECT_EQ(fake_.CountCalls("MonStart(0,0,640,480)"), 2);

    // Each worker ends at its next look: the frame loop sees the cleared run flag.
    EXPECT_EQ(session.Stop(), 1);
    EXPECT_FALSE(session.IsRunning());
    EXPECT_FALSE(session.RunFlag());
    EXPECT_FALSE(session.ErrorRaised());
    EXPECT_LE(sessionSleeper_.pauses.load(), 2 * 51);
    EXPECT_FALSE(controllers_[0]->IsOpen());
    EXPECT_FALSE(controllers_[2]->IsOpen());
    EXPECT_EQ(session.TakeFrame(1), nullptr);  // the rings are empty
    EXPECT_EQ(sink_.Texts(), std::vector<std::string>{});
}

TEST_F(Session, ABoardThatDoesNotOpenLeavesTheOnesBeforeItOpen) {
    Present({1, 2});
    fake_.boards.erase(fake_.boards.begin() + 1);  // board 2 is gone
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    EXPECT_EQ(session.Start({}), MonitoringSession::StartResult::kOpenFailed);
    EXPECT_FALSE(session.IsRunning());
    EXPECT_TRUE(controllers_[0]->IsOpen());
    EXPECT_EQ(session.Stop(), 1);  // the next stop closes it
    EXPECT_FALSE(controllers_[0]->IsOpen());
    // Only the open board is stopped and drained: slot 2's build would have sent its requests
    // to the board its enumeration probed last, which is slot 1's.
    EXPECT_EQ(fake_.CountCalls("MonStop"), 1);
    EXPECT_EQ(fake_.CountCalls("GetStatus2"), 1);
}

TEST_F(Session, DrainsTheFramesWaitingAfterTheStreamStopped) {
    Present({2});
    waitingAfterStop_ = 3;
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    ASSERT_EQ(session.Start({}), MonitoringSession::StartResult::kStarted);
    EXPECT_TRUE(FrameArrives(session, 2));
    const int headersBefore = fake_.CountCalls("MonGetHeader");
    fake_.ClearCalls();
    EXPECT_EQ(session.Stop(), 1);
    // The three waiting frames plus at most the one the worker was fetching when it stopped.
    const int drained = fake_.CountCalls("MonGetHeader");
    EXPECT_GE(drained, 3);
    EXPECT_LE(drained, 4);
    EXPECT_GT(headersBefore, 0);
    EXPECT_EQ(fake_.CountCalls("Close"), 1);
}

TEST_F(Session, ABoardThatNeverStopsReportingFramesEndsTheDrainAndIsClosed) {
    Present({1});
    waitingAfterStop_ = 1 << 20;
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    ASSERT_EQ(session.Start({}), MonitoringSession::StartResult::kStarted);
    fake_.ClearCalls();
    EXPECT_EQ(session.Stop(), 0);
    EXPECT_LE(fake_.CountCalls("MonGetHeader"), 65 + 1);
    EXPECT_FALSE(controllers_[0]->IsOpen());
}

TEST_F(Session, AWorkerWaitingForTheInputPictureEndsWhenItsWaitIsCancelled) {
    Present({1});
    fake_.getStatus = [](ZEP3D_STATUS& status) {
        status.OrgSizeW = 0;  // no camera picture, and no time-out: the worker waits for ever
        return ZEP3D_OK;
    };
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    ASSERT_EQ(session.Start({}), MonitoringSession::StartResult::kStarted);
    while (sleeper_.pauses.load() == 0) {
        std::this_thread::yield();  // the worker is inside its wait
    }
    EXPECT_EQ(session.Stop(), 1);
    EXPECT_EQ(fake_.CountCalls("MonStart"), 0);
    EXPECT_EQ(fake_.CountCalls("BusReset"), 0);
}

TEST_F(Session, AWorkerThatDoesNotEndIsEndedAfterTheLastLookAndTheBoardStaysUsable) {
    Present({1});
    std::atomic<bool> stuck{true};
    std::atomic<int> stopsBefore{0};
    fake_.getStatus2 = [&](uint32_t& state) {
        // Never a frame while stuck: the worker polls until it is ended. Afterwards frames come
        // until the next stream stop.
        state = stuck.load() || fake_.CountCalls("MonStop") > stopsBefore.load() ? 0 : 2;
        return ZEP3D_OK;
    };
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    ASSERT_EQ(session.Start({}), MonitoringSession::StartResult::kStarted);
    while (fake_.CountCalls("GetStatus2") == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(session.Stop(), 0);
    // 52 looks, the last one not counting, then one pause after the worker was ended.
    EXPECT_EQ(sessionSleeper_.pauses.load(), 53);
    EXPECT_FALSE(session.IsRunning());
    EXPECT_FALSE(controllers_[0]->IsOpen());
    // The ended worker shows nothing; its failure is not a monitoring error message.
    EXPECT_EQ(sink_.Texts(), std::vector<std::string>{});

    // The controller was resumed: the next session streams again.
    stopsBefore = fake_.CountCalls("MonStop");
    stuck = false;
    ASSERT_EQ(session.Start({}), MonitoringSession::StartResult::kStarted);
    EXPECT_FALSE(session.ErrorRaised());
    EXPECT_TRUE(FrameArrives(session, 1));
    EXPECT_EQ(session.Stop(), 1);
}

TEST_F(Session, BoardsThatStallTogetherAreEndedWithinOneBound) {
    Present({1, 2, 3});
    fake_.getStatus2 = [](uint32_t& state) {
        state = 0;  // no board ever has a frame: every worker polls until it is ended
        return ZEP3D_OK;
    };
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    ASSERT_EQ(session.Start({}), MonitoringSession::StartResult::kStarted);
    while (fake_.CountCalls("GetStatus2") < 3) {
        std::this_thread::yield();
    }
    EXPECT_EQ(session.Stop(), 0);
    // One round of 52 looks for all three, and one pause after they were ended.
    EXPECT_EQ(sessionSleeper_.pauses.load(), 53);
    EXPECT_EQ(session.TakeGivenUpSlots(), std::vector<int>{});
    for (int slot : {1, 2, 3}) {
        EXPECT_TRUE(controllers_[slot - 1]->IsPresent());
        EXPECT_FALSE(controllers_[slot - 1]->IsOpen());
    }
}

TEST_F(Session, AWorkerNoBusResetFreesIsGivenUpAndTheOtherBoardsGoOn) {
    Present({1, 2});
    // The first frame transfer never returns, whatever the bus resets, until the test lets go;
    // whichever board it belongs to is the one to give up.
    std::atomic<bool> held{true};
    std::atomic<int> inside{0};
    fake_.monGetFrame = [&](void*, uint32_t size, uint32_t& got) {
        if (inside++ == 0) {
            while (held.load()) {
                std::this_thread::sleep_for(1ms);
            }
        }
        got = size;
        return ZEP3D_OK;
    };
    // Frames while the test says so; a worker that finds none gives up after its time-out.
    std::atomic<bool> streaming{true};
    fake_.getStatus2 = [&streaming](uint32_t& state) {
        state = streaming.load() ? 2 : 0;
        return ZEP3D_OK;
    };
    SessionSettings settings;
    settings.monitorTimeout = 1;
    SessionTimings timings = Timings();
    timings.abortBound = 200ms;
    MonitoringSession session(pointers_, sessionSleeper_, timings);
    ASSERT_EQ(session.Start(settings), MonitoringSession::StartResult::kStarted);
    while (inside.load() == 0) {
        std::this_thread::yield();
    }

    streaming = false;
    EXPECT_EQ(session.Stop(), 0);
    EXPECT_FALSE(session.IsRunning());
    const std::vector<int> givenUp = session.TakeGivenUpSlots();
    ASSERT_EQ(givenUp.size(), 1u);
    const int stuck = givenUp[0];
    const int other = 3 - stuck;
    EXPECT_FALSE(controllers_[stuck - 1]->IsPresent());
    EXPECT_TRUE(controllers_[other - 1]->IsPresent());
    EXPECT_FALSE(controllers_[other - 1]->IsOpen());
    EXPECT_EQ(session.LingeringWorkers(), 1);

    // The next run goes on without the given-up slot.
    streaming = true;
    ASSERT_EQ(session.Start(settings), MonitoringSession::StartResult::kStarted);
    EXPECT_TRUE(FrameArrives(session, other));
    streaming = false;
    EXPECT_EQ(session.Stop(), 1);
    EXPECT_EQ(session.TakeGivenUpSlots(), std::vector<int>{});

    // Once its transfer returns, the given-up worker ends by itself.
    held = false;
    for (int tries = 0; tries < 2000 && session.LingeringWorkers() > 0; ++tries) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(session.LingeringWorkers(), 0);
}

TEST_F(Session, AFailingWorkerRaisesTheErrorFlag) {
    Present({1});
    fake_.monStartResult = ZEP3D_ERR_DEVICE | 5;
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    ASSERT_EQ(session.Start({}), MonitoringSession::StartResult::kStarted);
    while (session.RunFlag()) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(session.ErrorRaised());
    EXPECT_EQ(session.TakeFrame(1), nullptr);
    (void)session.Stop();
    EXPECT_TRUE(session.ErrorRaised());  // until the next start
}

TEST_F(Session, PictureTypesReachTheFrameSize) {
    Present({1});
    MonitoringSession session(pointers_, sessionSleeper_, Timings());
    session.SetPictureType(1, 2);  // one byte a pixel
    EXPECT_EQ(session.PictureType(1), 2);
    ASSERT_EQ(session.Start({}), MonitoringSession::StartResult::kStarted);
    EXPECT_TRUE(FrameArrives(session, 1));
    EXPECT_EQ(session.Stop(), 1);
    EXPECT_GT(fake_.CountCalls("MonGetFrame(307200)"), 0);
}

}  // namespace
}  // namespace zep3d::viewer
