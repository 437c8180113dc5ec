// The monitoring session.
#include "channel/monitoring_session.h"

#include "channel/bus_reset_watchdog.h"

namespace zepsam {
namespace {

// A board stops its stream before the drain, so only the frames already waiting come; a board
// that keeps reporting frames past this many is taken as faulty, so the stop still ends.
constexpr int kMaxDrainedFrames = 64;

using ThreadProc = uint32_t (*)(void*);
constexpr ThreadProc kThreadProcs[kSlotCount] = {MonitorThreadProc1, MonitorThreadProc2,
                                                 MonitorThreadProc3, MonitorThreadProc4};

}  // namespace

MonitoringSession::MonitoringSession(
    const std::array<zep::ChannelController*, kSlotCount>& controllers, zep::Sleeper& sleeper,
    SessionTimings timings)
    : sleeper_(sleeper), timings_(timings) {
    shared_.controllers = controllers;
}

MonitoringSession::~MonitoringSession() {
    // The workers borrow this session's state: they must be gone before it is.
    if (IsRunning()) {
        (void)Stop();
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
    shared_.error.store(false);
    shared_.run.store(true);  // before any worker exists: they loop while it is set
    shared_.monitorTimeout = settings.monitorTimeout;
    shared_.cutX = settings.cutX;
    shared_.cutY = settings.cutY;
    shared_.cutWidth = settings.cutWidth;
    shared_.cutHeight = settings.cutHeight;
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
        zep::ChannelController& controller = Controller(slot);
        BusResetWatchdog watchdog(controller, timings_.boardCallGrace, timings_.busResetPeriod);
        controller.SetBoardNo(static_cast<uint32_t>(slot));
        if (controller.Open() != ZEP3D_OK) {
            return false;
        }
    }
    return true;
}

void MonitoringSession::StartWorker(int slot) {
    auto worker = std::make_unique<Worker>();
    Worker* self = worker.get();
    // The reference is kept before the thread can end, and the record outlives the thread.
    workers_[slot - 1] = std::move(worker);
    self->thread = std::thread([this, self, proc = kThreadProcs[slot - 1]] {
        (void)proc(&shared_);  // always 0
        self->ended.store(true, std::memory_order_release);
    });
}

int MonitoringSession::Stop() {
    shared_.run.store(false);
    int result = 1;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (workers_[slot - 1] && !EndWorker(slot)) {
            result = 0;
        }
    }
    CFrameData drain;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (IsPresent(slot) && !DrainAndClose(slot, drain)) {
            result = 0;
        }
    }
    for (CDoubleBuffer& ring : shared_.rings) {
        ring.ResetRing();
    }
    return result;
}

bool MonitoringSession::EndWorker(int slot) {
    zep::ChannelController& controller = Controller(slot);
    Worker& worker = *workers_[slot - 1];
    controller.CancelMonitorWait();
    bool endedByItself = false;
    for (int look = 1; look <= timings_.endPolls; ++look) {
        // Acquire pairs with the worker's release: its last writes are visible once it ended.
        const bool ended = worker.ended.load(std::memory_order_acquire);
        sleeper_.Pause(timings_.endPollPause, {});
        if (look < timings_.endPolls && ended) {
            endedByItself = true;
            break;
        }
    }
    if (!endedByItself) {
        // Never kill a thread that may hold the controller lock: end what it waits on (its
        // poll, its transfer through a bus reset, its message box) until it lets go.
        while (!worker.ended.load(std::memory_order_acquire) &&
               !controller.AbortOperations(timings_.abortBound)) {
        }
        sleeper_.Pause(timings_.endPollPause, {});
    }
    worker.thread.join();
    if (!endedByItself) {
        controller.ResumeOperations();
    }
    workers_[slot - 1].reset();
    return endedByItself;
}

bool MonitoringSession::DrainAndClose(int slot, CFrameData& drain) {
    zep::ChannelController& controller = Controller(slot);
    BusResetWatchdog watchdog(controller, timings_.boardCallGrace, timings_.busResetPeriod);
    bool drained = true;
    (void)controller.StopMonitor();  // also fails when no stream runs; the drain follows anyway
    const int32_t pictureType = PictureType(slot);
    for (int frames = 0; controller.IsFrameReady() == 1; ++frames) {
        if (frames == kMaxDrainedFrames || controller.ReadHeader(drain) != ZEP3D_OK ||
            controller.ReadFrame(drain, pictureType) != ZEP3D_OK) {
            drained = false;
            break;
        }
    }
    (void)controller.Close();  // a board that cannot be closed stays marked open
    return drained;
}

CFrameData* MonitoringSession::TakeFrame(int slot) { return shared_.rings[slot - 1].TakeForRead(); }

void MonitoringSession::GiveBack(CFrameData& frame) {
    // Release: the reader has finished with the frame bytes before the worker refills them.
    frame.MarkFree();
}

void MonitoringSession::SetPictureType(int slot, int32_t pictureType) {
    shared_.pictureType[slot - 1].store(pictureType);
}

int32_t MonitoringSession::PictureType(int slot) const {
    return shared_.pictureType[slot - 1].load();
}

}  // namespace zepsam
