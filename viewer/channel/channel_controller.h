// SPDX-License-Identifier: LGPL-2.1-or-later
// The channel controller: the viewer's one gateway to one board slot's library build.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>

#include "client/monitor_stream.h"
#include "viewer/channel/channel_exports.h"
#include "viewer/channel/frame_data.h"
#include "viewer/channel/sleeper.h"
#include "viewer/platform/message_service.h"

namespace zep3d::viewer {

// The viewer's own result: a wait timed out or was cancelled, a header gave a zero size, or a
// frame came with another length than requested.
inline constexpr uint32_t kControllerFailure = 0xF1000000u;

// Finds and opens the board of its slot, serialises the user-interface thread and the slot's
// worker with a recursive lock, waits for the input picture, fetches frames into frame stores and
// shows the few messages the viewer shows for library failures. One design, bound to a slot by
// its SlotBinding; CZepControl1 to CZepControl4 bind it to the four builds.
//
// Locked operations hold the lock from their first library call to their last: Open, Close,
// GetStatus, WriteI2C, ReadI2C, StartMonitor (its whole wait) and FetchFrame (its whole poll, both
// transfers and any message it shows). The unlocked ones (SetParam, StopMonitor, IsFrameReady,
// ReadHeader, ReadFrame, BusReset) are called from outside only while no worker of the slot runs.
class ChannelController {
public:
    ChannelController(const SlotBinding& binding, MessageService& messages, Sleeper& sleeper);
    virtual ~ChannelController();
    ChannelController(const ChannelController&) = delete;
    ChannelController& operator=(const ChannelController&) = delete;

    int Slot() const { return texts_.slot; }
    // The slot's export table (for a watchdog that resets the slot's bus).
    const zep3d::client::Library& Exports() const { return exports_; }
    void SetBoardNo(uint32_t boardNo) { boardNo_ = boardNo; }
    uint32_t BoardNo() const { return boardNo_; }
    void SetPresent(bool present) { present_.store(present, std::memory_order_relaxed); }
    bool IsPresent() const { return present_.load(std::memory_order_relaxed); }
    bool IsOpen() const { return open_.load(std::memory_order_relaxed); }
    // Seconds; 0 means no bound, negative gives up at once.
    void SetMonitorTimeout(int32_t seconds) {
        monitorTimeout_.store(seconds, std::memory_order_relaxed);
    }
    // Ends a StartMonitor wait (seen within one pause); safe from any thread.
    void CancelMonitorWait();

    // 1, or ZEP3D_ERR_NO_DEVICE. Opens the first listed board whose number's low three bits equal
    // the board number.
    uint32_t Open();
    // 1 when not open; else the library's Close result (the open flag stays set on failure).
    uint32_t Close();
    uint32_t SetParam(uint32_t mask, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                      uint32_t v5);
    uint32_t GetStatus(ZEP3D_STATUS& status);
    // data[0] is the register sub-address, data[1..length] the values written from it on.
    uint32_t WriteI2C(uint32_t options, uint32_t slave, uint32_t length, const uint8_t* data);
    // Sends the sub-address data[0], then reads `length` values into data[1..length].
    uint32_t ReadI2C(uint32_t options, uint32_t slave, uint32_t length, uint8_t* data);
    uint32_t BusReset();

    // Waits for an input picture (bounded by the monitor time-out), then starts the stream. 1, a
    // library code, ZEP3D_ERR_NO_DEVICE (not open) or kControllerFailure (timed out, cancelled).
    uint32_t StartMonitor(uint32_t cutX, uint32_t cutY, uint32_t cutSizeW, uint32_t cutSizeH);
    uint32_t StopMonitor();
    // 1 when the board reports a frame ready, else 0; `statusResult` gets GetStatus2's result.
    int IsFrameReady();
    int IsFrameReady(uint32_t& statusResult);
    uint32_t ReadHeader(CFrameData& store);
    uint32_t ReadFrame(CFrameData& store, int32_t pictureType);
    // Polls for a ready frame and reads header and pixels into `store`: 1 stored, 0 failed.
    int FetchFrame(CFrameData& store, int32_t pictureType);

    // Ends whatever the slot's worker waits on inside StartMonitor or FetchFrame, without
    // touching its thread: the wait and poll loops give up, an open message box is dismissed and
    // a pending transfer is aborted with the library's BusReset. Until ResumeOperations, both
    // operations fail at once. True once the lock is free again (within `bound`).
    bool AbortOperations(std::chrono::milliseconds bound);
    // Lets StartMonitor and FetchFrame run again after an abort, once the worker has ended.
    void ResumeOperations();

private:
    uint32_t OpenListedBoard(uint32_t listCount);
    void ShowOpenDiagnostics(const uint32_t* ids, uint32_t count);
    bool AwaitInputPicture(uint32_t& result);
    bool PollForReadyFrame();
    void ShowMessage(const std::string& text);
    std::stop_token AbortToken();

    const zep3d::client::Library& exports_;
    const zep3d::client::MonitorStream stream_;  // back-to-back frame polls
    const SlotTexts& texts_;
    MessageService& messages_;
    Sleeper& sleeper_;

    uint32_t boardNo_ = 0;
    std::atomic<bool> waitFlag_{false};
    std::atomic<int32_t> monitorTimeout_{0};
    std::recursive_mutex lock_;
    std::atomic<bool> open_{false};
    std::atomic<bool> present_{false};

    // Cancellation of the worker's waits; short holds only, never across a library call.
    std::mutex cancelMutex_;
    std::stop_source abort_;          // requested by AbortOperations until ResumeOperations
    std::stop_source waitInterrupt_;  // wakes the current StartMonitor pause
};

// printf-style formatting of a message text.
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zep3d::viewer
