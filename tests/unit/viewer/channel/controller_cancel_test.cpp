// SPDX-License-Identifier: LGPL-2.1-or-later
// Ending a worker's controller operations from another thread: wait cancel and abort.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "controller_harness.h"

namespace zep3d::viewer::test {
namespace {

using namespace std::chrono_literals;

// A controller whose pauses take real time, as in the program.
struct RealTimeHarness {
    // The slot number also serves as board number, and the board is open once construction ends.
    explicit RealTimeHarness(int slot = 1)
        : binding{fake.Exports(), TextsOfSlot(slot)},
          controller(binding, sink, SystemSleeper::Instance()) {
        controller.SetBoardNo(static_cast<uint32_t>(slot));
        // The board number sits in the upper 16 bits and the position in the lower, so slot 2
        // gives 0x00020000. Set before Open, which looks for the board among these.
        fake.boards = {static_cast<uint32_t>(slot) << 16};
        EXPECT_EQ(controller.Open(), ZEP3D_OK);
    }
    // Keep this order: the binding is built from the fake, and the controller from the binding and
    // the sink. Destruction runs backwards, so the controller goes first.
    FakeLibrary fake;
    RecordingMessageSink sink;
    SlotBinding binding;
    ChannelController controller;
};

// A board transfer that stalls until the bus is reset, then fails as an aborted exchange does.
class StallingTransfer {
public:
    // Announces its arrival, then blocks. The predicate makes a reset that came earlier count as
    // well, and guards against spurious wake-ups.
    uint32_t Wait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return reset_; });
        return ZEP3D_ERR_DEVICE | 125u;  // ECANCELED
    }
    void WaitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    // The flag is not cleared again, so one instance stalls one transfer; a later Wait returns at
    // once.
    uint32_t Reset() {
        std::lock_guard lock(mutex_);
        reset_ = true;
        changed_.notify_all();
        return ZEP3D_OK;
    }

private:
    // Guards both flags. One condition variable serves both kinds of waiter, hence notify_all.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool reset_ = false;
};

TEST(ControllerCancel, CancelMonitorWaitEndsAnUnboundedWaitFromAnotherThread) {
    RealTimeHarness h;
    // Atomic because the worker counts while the test thread reads.
    std::atomic<int> polls{0};
    h.fake.getStatus = [&](ZEP3D_STATUS& status) {
        ++polls;
        status.OrgSizeW = 0;
        return ZEP3D_OK;
    };
    // Zero means no time limit, so the cancel is what ends this wait.
    h.controller.SetMonitorTimeout(0);
    auto worker =
        std::async(std::launch::async, [&] { return h.controller.StartMonitor(0, 0, 2048, 1536); });
    // Three polls prove that the worker is inside its wait. A cancel sent before StartMonitor
    // begins would be lost, since it re-arms its flag on entry.
    while (polls < 3) {
        std::this_thread::sleep_for(10ms);
    }
    h.controller.CancelMonitorWait();
    EXPECT_EQ(worker.get(), kControllerFailure);
    EXPECT_TRUE(h.controller.IsOpen());
    EXPECT_EQ(h.fake.CountCalls("MonStart"), 0);
}

TEST(ControllerCancel, LockedCallsWaitForTheWorkersWait) {
    RealTimeHarness h;
    std::atomic<int> polls{0};
    h.fake.getStatus = [&](ZEP3D_STATUS& status) {
        // A picture would appear after a million polls, far beyond the test's run time, so the
        // wait does not end by itself.
        status.OrgSizeW = ++polls > 1000000 ? 1u : 0u;
        return ZEP3D_OK;
    };
    auto worker =
        std::async(std::launch::async, [&] { return h.controller.StartMonitor(0, 0, 2048, 1536); });
    while (polls < 2) {
        std::this_thread::sleep_for(5ms);
    }
    // A register access of the user-interface thread needs the lock the waiting worker holds.
    auto console = std::async(std::launch::async, [&] {
        ZEP3D_STATUS status{};
        return h.controller.GetStatus(status);
    });
    EXPECT_EQ(console.wait_for(300ms), std::future_status::timeout);
    // Has to work without the lock that the worker holds during its wait; otherwise this call
    // would block just like the console's.
    h.controller.CancelMonitorWait();
    EXPECT_EQ(worker.get(), kControllerFailure);
    EXPECT_EQ(console.get(), ZEP3D_OK);
}

TEST(ControllerAbort, EndsAnEndlessPollAndTheControllerWorksAfterResume) {
    RealTimeHarness h(2);
    std::atomic<bool> ready{false};
    h.fake.getStatus2 = [&](uint32_t& state) {
        // State 2 reports a frame ready; with 1 FetchFrame keeps polling.
        state = ready ? 2u : 1u;
        return ZEP3D_OK;
    };
    CFrameData store;
    auto worker = std::async(std::launch::async, [&] { return h.controller.FetchFrame(store, 0); });
    // A hundred polls show that the worker is in its loop. FetchFrame polls without pausing, so
    // yielding is enough here.
    while (h.fake.CountCalls("GetStatus2") < 100) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(h.controller.AbortOperations(5s));
    EXPECT_EQ(worker.get(), 0);
    EXPECT_TRUE(h.sink.Texts().empty());
    EXPECT_EQ(h.controller.FetchFrame(store, 0), 0) << "stays aborted until resumed";

    h.controller.ResumeOperations();
    // Atomic and captured by reference, so the hook reports a ready frame from the next poll on.
    ready = true;
    EXPECT_EQ(h.controller.FetchFrame(store, 0), 1);
    EXPECT_EQ(h.controller.Close(), ZEP3D_OK);
}

TEST(ControllerAbort, BusResetFreesATransferStalledOnTheBoardWithoutMessages) {
    RealTimeHarness h(3);
    StallingTransfer stall;
    h.fake.monGetFrame = [&](void*, uint32_t, uint32_t&) { return stall.Wait(); };
    CFrameData store;
    auto worker = std::async(std::launch::async, [&] { return h.controller.FetchFrame(store, 0); });
    // Without this the abort could come before the transfer and there would be no stalled exchange
    // to free.
    stall.WaitUntilEntered();
    // BusReset of the fake stands for the library's: it aborts the pending exchange.
    h.fake.busResetResult = ZEP3D_OK;
    // The fake's BusReset does not know about the stall, so this thread passes it on. It must
    // start before AbortOperations, during which the stalled worker has to be released.
    std::thread resetWatcher([&] {
        while (h.fake.CountCalls("BusReset") == 0) {
            std::this_thread::sleep_for(1ms);
        }
        stall.Reset();
    });
    EXPECT_TRUE(h.controller.AbortOperations(5s));
    resetWatcher.join();
    EXPECT_EQ(worker.get(), 0);
    // The transfer did return an error code, which outside an abort would be shown as messages.
    EXPECT_TRUE(h.sink.Texts().empty());
}

TEST(ControllerAbort, DismissesABoxTheWorkerWaitsOnAndShowsItOnTheWorkersThread) {
    RealTimeHarness h(4);
    h.fake.getStatus2 = [](uint32_t&) { return ZEP3D_ERR_DEVICE | 0x6Eu; };
    h.sink.HoldBoxesOpen(true);
    CFrameData store;
    std::thread::id workerThread;
    auto worker = std::async(std::launch::async, [&] {
        // A plain variable is enough: it is read after worker.get(), which orders the write before
        // the read.
        workerThread = std::this_thread::get_id();
        return h.controller.FetchFrame(store, 0);
    });
    // The abort must find the box open, or there would be nothing to dismiss.
    h.sink.WaitForBoxes(1);
    EXPECT_TRUE(h.controller.AbortOperations(5s));
    EXPECT_EQ(worker.get(), 0);
    const auto records = h.sink.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "CH.4 Error GetStatus2 Err");
    EXPECT_EQ(records[0].thread, workerThread);
    EXPECT_TRUE(records[0].dismissed);
    EXPECT_EQ(h.fake.CountCalls("BusReset"), 0) << "nothing was pending on the board";
}

TEST(ControllerAbort, EndsAStartMonitorWaitEvenIfTheCancelCameTooEarly) {
    RealTimeHarness h;
    h.fake.getStatus = [](ZEP3D_STATUS& status) {
        status.OrgSizeW = 0;
        return ZEP3D_OK;
    };
    h.controller.CancelMonitorWait();  // before the worker got there: StartMonitor re-arms it
    auto worker =
        std::async(std::launch::async, [&] { return h.controller.StartMonitor(0, 0, 2048, 1536); });
    // Still waiting after 300 ms, so the early cancel had no effect and the abort is what ends the
    // wait.
    EXPECT_EQ(worker.wait_for(300ms), std::future_status::timeout);
    EXPECT_TRUE(h.controller.AbortOperations(5s));
    EXPECT_EQ(worker.get(), kControllerFailure);
}

}  // namespace
}  // namespace zep3d::viewer::test
