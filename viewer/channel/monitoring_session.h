// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitoring session: the boards' workers, their frame rings, the start, the bounded stop and
// the drain. No widgets: the main dialog keeps its check boxes, timers and drawing.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "viewer/channel/channel_controller.h"
#include "viewer/channel/monitoring_worker.h"
#include "viewer/channel/sleeper.h"

namespace zep3d::viewer {

// The pauses and bounds of a stop and of the board calls of the user-interface thread. The
// program uses the defaults; tests shorten them.
struct SessionTimings {
    std::chrono::milliseconds endPollPause{100};  // between looks at a stopping worker
    int endPolls = 52;  // looks before the worker is ended (the last one does not count)
    std::chrono::milliseconds abortBound{2000};      // one try of the controller's abort
    std::chrono::milliseconds boardCallGrace{2000};  // a board call without answer this long ...
    std::chrono::milliseconds busResetPeriod{100};   // ... resets the bus this often
};

// What the workers are handed when a session starts.
struct SessionSettings {
    int32_t monitorTimeout = 0;  // seconds; 0 waits for ever
    uint32_t cutX = 0;
    uint32_t cutY = 0;
    uint32_t cutWidth = 0;
    uint32_t cutHeight = 0;
};

// Owns the state the workers share (run and error flags, rings, picture types) and the workers
// themselves. Start, Stop and the frame hand-over run on one thread (the user-interface thread).
// Each worker holds the shared state of its run, so a worker that had to be given up (its board
// holds a transfer that not even a bus reset frees) can end by itself whenever it may, never
// killed, while later runs go on without its slot.
class MonitoringSession {
public:
    enum class StartResult {
        kStarted,
        kNoBoard,     // no slot is present: nothing to monitor
        kOpenFailed,  // a present board did not open; the ones opened before stay open
    };

    MonitoringSession(const std::array<ChannelController*, kSlotCount>& controllers,
                      Sleeper& sleeper, SessionTimings timings = {});
    // Stops a session that still runs.
    ~MonitoringSession();
    MonitoringSession(const MonitoringSession&) = delete;
    MonitoringSession& operator=(const MonitoringSession&) = delete;

    // Opens every present board (slots 1 to 4), clears the error flag, sets the run flag and
    // starts one worker per present slot. Nothing when a session already runs (kStarted).
    StartResult Start(const SessionSettings& settings);
    // Clears the run flag; ends every worker (cancel its wait, look at all of them together
    // endPolls times, then end what the late ones wait on, all at once), stops each present
    // board's stream, drains the frames waiting in it and closes it (all boards at once, each
    // through its own build), and empties the rings. 1 if
    // every worker ended by itself and every drain succeeded, else 0. Also when nothing runs:
    // then only the stream stop, drain and close. A worker still not free after the abort
    // bound is given up: its slot is no longer present (see TakeGivenUpSlots).
    int Stop();

    // The slots given up since the last call, for the caller to tell the operator.
    std::vector<int> TakeGivenUpSlots();
    // Workers given up on that have not ended yet (those that ended are joined here).
    int LingeringWorkers();

    // A worker exists for some slot.
    bool IsRunning() const;
    // The run flag: cleared by Stop and by a worker whose stream could not start.
    bool RunFlag() const { return shared_->run.load(); }
    // A worker failed; stays set until the next start.
    bool ErrorRaised() const { return shared_->error.load(); }
    bool IsPresent(int slot) const { return Controller(slot).IsPresent(); }

    // The next frame of the slot's ring, or null. It stays the caller's until GiveBack.
    CFrameData* TakeFrame(int slot);
    // Hands a taken frame back to the slot's worker.
    void GiveBack(CFrameData& frame);

    // Picture types, read again by the workers for every frame.
    void SetPictureType(int slot, int32_t pictureType);
    int32_t PictureType(int slot) const;

    const SessionTimings& Timings() const { return timings_; }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> ended{false};
    };

    ChannelController& Controller(int slot) const { return *controllers_[slot - 1]; }
    bool OpenPresentBoards();
    void FreshSharedState();
    void StartWorker(int slot);
    // Ends the running workers; false when one did not end by itself. `stuck` marks the slots
    // whose worker had to be freed from its board.
    bool EndWorkers(std::array<bool, kSlotCount>& stuck);
    bool DrainAndClose(int slot, bool stuck);
    void ReapLingering();

    std::array<ChannelController*, kSlotCount> controllers_;
    std::shared_ptr<MonitoringShared> shared_;
    std::array<int32_t, kSlotCount> pictureTypes_{};
    Sleeper& sleeper_;
    SessionTimings timings_;
    std::array<std::shared_ptr<Worker>, kSlotCount> workers_;
    std::vector<std::shared_ptr<Worker>> lingering_;
    std::vector<int> givenUp_;
};

}  // namespace zep3d::viewer
