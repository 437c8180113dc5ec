// The monitoring session: the boards' workers, their frame rings, the start, the bounded stop and
// the drain. No widgets: the main dialog keeps its check boxes, timers and drawing.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "channel/channel_controller.h"
#include "channel/monitoring_worker.h"
#include "channel/sleeper.h"

namespace zepsam {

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
// themselves. Start, Stop and the frame hand-over run on one thread (the user-interface thread);
// the workers borrow the shared state while they exist, and the session outlives them.
class MonitoringSession {
public:
    enum class StartResult {
        kStarted,
        kNoBoard,     // no slot is present: nothing to monitor
        kOpenFailed,  // a present board did not open; the ones opened before stay open
    };

    MonitoringSession(const std::array<zep::ChannelController*, kSlotCount>& controllers,
                      zep::Sleeper& sleeper, SessionTimings timings = {});
    // Stops a session that still runs.
    ~MonitoringSession();
    MonitoringSession(const MonitoringSession&) = delete;
    MonitoringSession& operator=(const MonitoringSession&) = delete;

    // Opens every present board (slots 1 to 4), clears the error flag, sets the run flag and
    // starts one worker per present slot. Nothing when a session already runs (kStarted).
    StartResult Start(const SessionSettings& settings);
    // Clears the run flag; ends every worker (cancel its wait, look at it endPolls times, then
    // end what it waits on), stops each present board's stream, drains the frames waiting in it,
    // closes it, and empties the rings. 1 if every worker ended by itself and every drain
    // succeeded, else 0. Also when nothing runs: then only the stream stop, drain and close.
    int Stop();

    // A worker exists for some slot.
    bool IsRunning() const;
    // The run flag: cleared by Stop and by a worker whose stream could not start.
    bool RunFlag() const { return shared_.run.load(); }
    // A worker failed; stays set until the next start.
    bool ErrorRaised() const { return shared_.error.load(); }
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

    zep::ChannelController& Controller(int slot) const { return *shared_.controllers[slot - 1]; }
    bool OpenPresentBoards();
    void StartWorker(int slot);
    bool EndWorker(int slot);
    bool DrainAndClose(int slot, CFrameData& drain);

    MonitoringShared shared_;
    zep::Sleeper& sleeper_;
    SessionTimings timings_;
    std::array<std::unique_ptr<Worker>, kSlotCount> workers_;
};

}  // namespace zepsam
