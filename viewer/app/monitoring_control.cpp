// CZEPsamDlg: switching monitoring on and off, the workers' start and end, the drain at the stop.
#include <thread>

#include "bus_reset_watchdog.h"
#include "resource_ids.h"
#include "zepsam_dlg.h"

namespace zepsam {
namespace {

constexpr const char* kBoardNumberTexts[] = {"01", "02", "03", "04"};
// A board stops its stream before the drain, so only the frames already waiting come; a board
// that keeps reporting frames past this many is taken as faulty, so the stop still ends.
constexpr int kMaxDrainedFrames = 64;

}  // namespace

bool CZEPsamDlg::IsMonitoringRunning() const {
    for (const auto& worker : workers_) {
        if (worker) {
            return true;
        }
    }
    return false;
}

int CZEPsamDlg::StartMonitoring() {
    if (IsMonitoringRunning()) {
        return 0;
    }
    // With no board there is nothing to monitor: no timers that nothing would ever stop.
    bool anyPresent = false;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        anyPresent = anyPresent || IsPresent(slot);
    }
    if (!anyPresent) {
        return 0;
    }
    mainView_.Reset();  // the main view builds a new pixel copy at its next draw
    if (!OpenPresentBoards()) {
        ShowMessageById(res::kIdsCannotOpen);
        return 0;  // the boards opened so far stay open until the next stop
    }
    rates_ = {};
    shared_.error.store(false);
    shared_.run.store(true);  // before any worker exists: they loop while it is set
    displayPicture_.Clear();
    SetTimer(kRenderTimer, env_.timings.renderPeriodMs);
    SetTimer(kRateTimer, env_.timings.ratePeriodMs);

    shared_.monitorTimeout = settings_.monTimeout;
    shared_.cutX = static_cast<uint32_t>(settings_.monCutX);
    shared_.cutY = static_cast<uint32_t>(settings_.monCutY);
    shared_.cutWidth = static_cast<uint32_t>(settings_.monCutW);
    shared_.cutHeight = static_cast<uint32_t>(settings_.monCutH);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (IsPresent(slot)) {
            StartWorker(slot);
        }
    }
    return 1;
}

bool CZEPsamDlg::OpenPresentBoards() {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!IsPresent(slot)) {
            continue;
        }
        zep::ChannelController& controller = Controller(slot);
        BusResetWatchdog watchdog(controller, env_.timings.boardCallGrace,
                                  env_.timings.busResetPeriod);
        controller.SetBoardNo(static_cast<uint32_t>(slot));
        if (controller.Open() != ZEP3D_OK) {
            return false;
        }
    }
    return true;
}

void CZEPsamDlg::StartWorker(int slot) {
    using ThreadProc = uint32_t (*)(void*);
    static constexpr ThreadProc kProcs[] = {MonitorThreadProc1, MonitorThreadProc2,
                                            MonitorThreadProc3, MonitorThreadProc4};
    auto worker = std::make_unique<Worker>();
    Worker* self = worker.get();
    // The reference is kept before the thread can end, and the record outlives the thread.
    workers_[slot - 1] = std::move(worker);
    self->thread = std::thread([this, self, proc = kProcs[slot - 1]] {
        (void)proc(&shared_);  // always 0
        self->ended.store(true, std::memory_order_release);
    });
}

int CZEPsamDlg::StopMonitoring() {
    shared_.run.store(false);
    int result = 1;
    KillTimer(kRenderTimer);
    KillTimer(kRateTimer);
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

bool CZEPsamDlg::EndWorker(int slot) {
    zep::ChannelController& controller = Controller(slot);
    Worker& worker = *workers_[slot - 1];
    controller.CancelMonitorWait();
    bool endedByItself = false;
    for (int look = 1; look <= env_.timings.endPolls; ++look) {
        // Acquire pairs with the worker's release: its last writes are visible once it ended.
        const bool ended = worker.ended.load(std::memory_order_acquire);
        std::this_thread::sleep_for(env_.timings.endPollPause);
        if (look < env_.timings.endPolls && ended) {
            endedByItself = true;
            break;
        }
    }
    if (!endedByItself) {
        // Never kill a thread that may hold the controller lock: end what it waits on (its
        // poll, its transfer through a bus reset, its message box) until it lets go.
        while (!worker.ended.load(std::memory_order_acquire) &&
               !controller.AbortOperations(env_.timings.abortBound)) {
        }
        std::this_thread::sleep_for(env_.timings.endPollPause);
    }
    worker.thread.join();
    if (!endedByItself) {
        controller.ResumeOperations();
    }
    workers_[slot - 1].reset();
    return endedByItself;
}

bool CZEPsamDlg::DrainAndClose(int slot, CFrameData& drain) {
    zep::ChannelController& controller = Controller(slot);
    BusResetWatchdog watchdog(controller, env_.timings.boardCallGrace, env_.timings.busResetPeriod);
    bool drained = true;
    (void)controller.StopMonitor();  // also fails when no stream runs; the drain follows anyway
    const int32_t pictureType = shared_.pictureType[slot - 1].load();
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

void CZEPsamDlg::OnMonitoring() {
    ReadBoardSelection();
    if (mainViewOn_ && IsMonitoringRunning()) {
        (void)StopMonitoring();
        std::this_thread::sleep_for(env_.timings.restartPause);
    } else {
        CheckDlgButton(res::kMonitoringCheck, true);
        EnableMonitoringLockedButtons(false);
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            if (IsPresent(slot)) {
                SetDlgItemText(res::kBoardNumberBox[slot - 1], kBoardNumberTexts[slot - 1]);
            }
        }
        (void)StopMonitoring();  // clears what an earlier run or a failed start left behind
        if (!mainViewOn_) {
            ShowPanes();
        }
        if (StartMonitoring() == 1) {
            return;
        }
    }
    CheckDlgButton(res::kMonitoringCheck, false);
    EnableMonitoringLockedButtons(true);
}

void CZEPsamDlg::SelectView(int radioId) {
    if (radioId < res::kBoardRadioFirst || radioId > res::kBoardRadioLast) {
        return;
    }
    OnMonitoring();
    selectedBoard_ = radioId - res::kBoardRadioFirst;
    CheckRadioButton(res::kBoardRadioFirst, res::kBoardRadioLast, radioId);
    OnMonitoring();
}

void CZEPsamDlg::OnTimer(int id) {
    if (id == kRenderTimer) {
        if (RenderTick() == 0) {
            (void)StopMonitoring();
        }
    } else if (id == kRateTimer) {
        UpdateRateCaption();
    }
}

}  // namespace zepsam
