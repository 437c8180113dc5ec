// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitoring session.
#include "viewer/channel/monitoring_session.h"

#include <utility>

#include "client/call_watchdog.h"

namespace zep3d::viewer {
namespace {

// A board stops its stream before the drain, so only the frames already waiting come; a board
// that keeps reporting frames past this many is taken as faulty, so the stop still ends.
constexpr int kMaxDrainedFrames = 64;

using ThreadProc = uint32_t (*)(void*);
constexpr ThreadProc kThreadProcs[kSlotCount] = {MonitorThreadProc1, MonitorThreadProc2,
                                                 MonitorThreadProc3, MonitorThreadProc4};

}  // namespace

MonitoringSession::MonitoringSession(const std::array<ChannelController*, kSlotCount>& controllers,
                                     Sleeper& sleeper, SessionTimings timings)
    : controllers_(controllers), sleeper_(sleeper), timings_(timings) {
    FreshSharedState();
}

MonitoringSession::~MonitoringSession() {
    if (IsRunning()) {
        (void)Stop();
    }
    ReapLingering();
    // A worker still held by its board keeps its run's state alive and ends whenever it may.
    for (auto& worker : lingering_) {
        worker->thread.detach();
    }
}

void MonitoringSession::FreshSharedState() {
    shared_ = std::make_shared<MonitoringShared>();
    shared_->controllers = controllers_;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        shared_->pictureType[slot - 1].store(pictureTypes_[slot - 1]);
    }
}

bool MonitoringSession::IsRunning() const {
    for (const auto& worker : workers_) {
        if (worker) {
            return true;
        }
    }
    return false;
}

MonitoringSession::StartResult MonitoringSession::Start(const SessionSettings& settings) {
    if (IsRunning()) {
        return StartResult::kStarted;
    }
    bool anyPresent = false;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        anyPresent = anyPresent || IsPresent(slot);
    }
    if (!anyPresent) {
        return StartResult::kNoBoard;
    }
    if (!OpenPresentBoards()) {
        return StartResult::kOpenFailed;
    }
    ReapLingering();
    if (!lingering_.empty()) {
        FreshSharedState();  // a given-up worker may still touch the old rings
    }
    shared_->error.store(false);
    shared_->run.store(true);  // before any worker exists: they loop while it is set
    shared_->monitorTimeout = settings.monitorTimeout;
    shared_->cutX = settings.cutX;
    shared_->cutY = settings.cutY;
    shared_->cutWidth = settings.cutWidth;
    shared_->cutHeight = settings.cutHeight;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (IsPresent(slot)) {
            StartWorker(slot);
        }
    }
    return StartResult::kStarted;
}

bool MonitoringSession::OpenPresentBoards() {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!IsPresent(slot)) {
            continue;
        }
        ChannelController& controller = Controller(slot);
        zep3d::client::ScopedCallWatch watchdog(controller.Exports(), timings_.boardCallGrace,
                                                timings_.busResetPeriod);
        controller.SetBoardNo(static_cast<uint32_t>(slot));
        if (controller.Open() != ZEP3D_OK) {
            return false;
        }
    }
    return true;
}

void MonitoringSession::StartWorker(int slot) {
    auto worker = std::make_shared<Worker>();
    // The reference is kept before the thread can end; the thread holds the record and the
    // run's shared state, so both outlive it whoever lets go first.
    workers_[slot - 1] = worker;
    worker->thread = std::thread([worker, state = shared_, proc = kThreadProcs[slot - 1]] {
        (void)proc(state.get());  // always 0
        worker->ended.store(true, std::memory_order_release);
    });
}

int MonitoringSession::Stop() {
    shared_->run.store(false);
    std::array<bool, kSlotCount> stuck{};
    int result = EndWorkers(stuck) ? 1 : 0;
    // Each slot drains through its own build, and builds never wait for each other: all slots
    // at once, so boards that stall together cost one wait, not one each. Only slots whose
    // board is open: a slot whose open failed has no board of its own, and its build's device
    // handle is still the one its enumeration probed last, often another slot's board. Requests
    // sent there would cross that slot's own stop and drain (another build, so another lock) and
    // leave each reading the other's answers: that board's command pipe out of step for good.
    std::array<bool, kSlotCount> drained{};
    std::vector<std::thread> drains;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (IsPresent(slot) && Controller(slot).IsOpen()) {
            drains.emplace_back([this, slot, &drained, &stuck] {
                drained[slot - 1] = DrainAndClose(slot, stuck[slot - 1]);
            });
        } else {
            drained[slot - 1] = true;
        }
    }
    for (std::thread& drain : drains) {
        drain.join();
    }
    for (bool ok : drained) {
        result = ok ? result : 0;
    }
    for (CDoubleBuffer& ring : shared_->rings) {
        ring.ResetRing();
    }
    ReapLingering();
    return result;
}

bool MonitoringSession::EndWorkers(std::array<bool, kSlotCount>& stuck) {
    std::array<bool, kSlotCount> endedByItself{};
    bool anyRunning = false;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (workers_[slot - 1]) {
            Controller(slot).CancelMonitorWait();
            anyRunning = true;
        }
    }
    if (!anyRunning) {
        return true;
    }
    // All workers are looked at together, so boards that stall at once cost one bound, not one
    // each. A worker seen ended at a look before the last has ended by itself.
    for (int look = 1; look <= timings_.endPolls; ++look) {
        bool allEnded = true;
        std::array<bool, kSlotCount> ended{};
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            // Acquire pairs with the worker's release: its last writes are visible once it ended.
            ended[slot - 1] =
                !workers_[slot - 1] || workers_[slot - 1]->ended.load(std::memory_order_acquire);
            allEnded = allEnded && ended[slot - 1];
        }
        sleeper_.Pause(timings_.endPollPause, {});
        if (look < timings_.endPolls) {
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                endedByItself[slot - 1] = endedByItself[slot - 1] || ended[slot - 1];
            }
            if (allEnded) {
                break;
            }
        }
    }

    // The late ones: end what each waits on (its poll, its transfer through bus resets, its
    // message box), all at the same time. Never kill a thread that may hold its controller's lock.
    std::array<std::atomic<bool>, kSlotCount> freed{};
    std::vector<std::thread> aborts;
    bool allByItself = true;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (workers_[slot - 1] && !endedByItself[slot - 1]) {
            allByItself = false;
            aborts.emplace_back([this, slot, &freed, worker = workers_[slot - 1]] {
                freed[slot - 1] = worker->ended.load(std::memory_order_acquire) ||
                                  Controller(slot).AbortOperations(timings_.abortBound);
            });
        }
    }
    for (std::thread& abort : aborts) {
        abort.join();
    }
    if (!allByItself) {
        sleeper_.Pause(timings_.endPollPause, {});
    }

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        std::shared_ptr<Worker> worker = std::move(workers_[slot - 1]);
        if (!worker) {
            continue;
        }
        if (endedByItself[slot - 1] || freed[slot - 1]) {
            worker->thread.join();
            if (!endedByItself[slot - 1]) {
                Controller(slot).ResumeOperations();
                stuck[slot - 1] = true;
            }
            continue;
        }
        // Not even a bus reset frees its board: the worker is left to end by itself (its
        // operations stay aborted, so it ends as soon as its transfer returns) and the slot is
        // left out, so no drain or later run waits on its lock.
        Controller(slot).SetPresent(false);
        lingering_.push_back(std::move(worker));
        givenUp_.push_back(slot);
    }
    return allByItself;
}

bool MonitoringSession::DrainAndClose(int slot, bool stuck) {
    ChannelController& controller = Controller(slot);
    // A board that just held its worker's transfer is not waited on for long.
    zep3d::client::ScopedCallWatch watchdog(
        controller.Exports(), stuck ? timings_.busResetPeriod : timings_.boardCallGrace,
        timings_.busResetPeriod);
    bool drained = true;
    (void)controller.StopMonitor();  // also fails when no stream runs; the drain follows anyway
    if (watchdog.ResetsSent() > 0) {
        drained = false;  // the board does not answer: nothing to drain from it
    }
    const int32_t pictureType = PictureType(slot);
    CFrameData drain;
    for (int frames = 0; drained && controller.IsFrameReady() == 1; ++frames) {
        if (frames == kMaxDrainedFrames || controller.ReadHeader(drain) != ZEP3D_OK ||
            controller.ReadFrame(drain, pictureType) != ZEP3D_OK) {
            drained = false;
        }
    }
    (void)controller.Close();  // a board that cannot be closed stays marked open
    return drained;
}

void MonitoringSession::ReapLingering() {
    std::erase_if(lingering_, [](const std::shared_ptr<Worker>& worker) {
        if (!worker->ended.load(std::memory_order_acquire)) {
            return false;
        }
        worker->thread.join();
        return true;
    });
}

std::vector<int> MonitoringSession::TakeGivenUpSlots() { return std::exchange(givenUp_, {}); }

int MonitoringSession::LingeringWorkers() {
    ReapLingering();
    return static_cast<int>(lingering_.size());
}

CFrameData* MonitoringSession::TakeFrame(int slot) {
    return shared_->rings[slot - 1].TakeForRead();
}

void MonitoringSession::GiveBack(CFrameData& frame) {
    // Release: the reader has finished with the frame bytes before the worker refills them.
    frame.MarkFree();
}

void MonitoringSession::SetPictureType(int slot, int32_t pictureType) {
    pictureTypes_[slot - 1] = pictureType;
    shared_->pictureType[slot - 1].store(pictureType);
}

int32_t MonitoringSession::PictureType(int slot) const { return pictureTypes_[slot - 1]; }

}  // namespace zep3d::viewer
