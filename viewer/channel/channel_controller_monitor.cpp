// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel controller: the monitor stream, the wait for an input picture and the frame fetch.
#include <cstring>

#include "client/limits.h"
#include "viewer/channel/channel_controller.h"

namespace zep3d::viewer {
namespace {

using zep3d::client::StreamOutcome;
using zep3d::client::StreamStep;

// The largest request a store's signed 32-bit capacity can hold; a header asking for more is a
// size error rather than a buffer smaller than the picture it claims.
constexpr uint64_t kMaxRequestLength = 0x7FFFFFC0u;

// The header as the library fills it, inside the 512-byte area kept with the frame.
struct HeaderReceiveArea {
    ZEP3D_FRAME_HEADER header;
    uint8_t rest[sizeof(FrameHeaderArea) - sizeof(ZEP3D_FRAME_HEADER)];
};
static_assert(sizeof(HeaderReceiveArea) == sizeof(FrameHeaderArea));

// The wait for the input picture: a status read every 100 ms until the monitor time-out (read
// on every round, in tenths of polls), the cancel flag or an abort ends it.
class PictureWait final : public zep3d::client::StreamControl {
public:
    PictureWait(const std::atomic<int32_t>& timeout, const std::atomic<bool>& waitFlag,
                std::stop_token interrupt, std::stop_token abort, Sleeper& sleeper)
        : timeout_(timeout),
          waitFlag_(waitFlag),
          interrupt_(std::move(interrupt)),
          abort_(std::move(abort)),
          sleeper_(sleeper) {}

    bool GiveUp() override {
        // 64-bit, so that a huge time-out from the settings cannot overflow.
        const int32_t timeout = timeout_.load(std::memory_order_relaxed);
        if (timeout > 0) {
            ++polls_;
        }
        return polls_ > int64_t{timeout} * 10 || !waitFlag_.load() || abort_.stop_requested();
    }
    bool Pause(std::chrono::milliseconds pause) override {
        sleeper_.Pause(pause, interrupt_);
        return true;  // the next round sees why the pause ended
    }

private:
    const std::atomic<int32_t>& timeout_;
    const std::atomic<bool>& waitFlag_;
    std::stop_token interrupt_;
    std::stop_token abort_;
    Sleeper& sleeper_;
    int64_t polls_ = 0;
};

// The poll for a ready frame: back to back until an abort or the monitor time-out (read on
// every round, in hundredths of polls) ends it.
class FramePoll final : public zep3d::client::StreamControl {
public:
    FramePoll(const std::atomic<int32_t>& timeout, std::stop_token abort)
        : timeout_(timeout), abort_(std::move(abort)) {}

    bool GiveUp() override {
        if (abort_.stop_requested()) {
            return true;  // the worker is being ended: no message
        }
        // 64-bit so that a huge time-out cannot overflow.
        roundTimeout_ = timeout_.load(std::memory_order_relaxed);
        return roundTimeout_ != 0 && polls_ >= int64_t{roundTimeout_} * 100;
    }
    void NotReady() override {
        if (roundTimeout_ > 0) {
            ++polls_;
        }
    }

private:
    const std::atomic<int32_t>& timeout_;
    std::stop_token abort_;
    int32_t roundTimeout_ = 0;
    int64_t polls_ = 0;
};

}  // namespace

uint32_t ChannelController::StartMonitor(uint32_t cutX, uint32_t cutY, uint32_t cutSizeW,
                                         uint32_t cutSizeH) {
    if (!IsOpen()) {
        return ZEP3D_ERR_NO_DEVICE;
    }
    std::lock_guard lock(lock_);
    uint32_t result = ZEP3D_OK;
    if (!AwaitInputPicture(result)) {
        return result;  // the board stays open
    }
    zep3d::client::StreamControl plain;
    result = stream_.Start(ZEP3D_MON_PARAM{cutX, cutY, cutSizeW, cutSizeH}, plain).result;
    if (result == ZEP3D_OK) {
        return result;
    }
    // Stop and close (keeping the selection) so that the next Open starts from enumeration.
    (void)exports_.MonStop();  // the start failed already; a failed stop changes nothing
    if (exports_.Close(ZEP3D_MODE_1) == ZEP3D_OK) {
        open_.store(false);
    }
    return result;
}

bool ChannelController::AwaitInputPicture(uint32_t& result) {
    std::stop_token interrupt;
    std::stop_token abort;
    {
        std::lock_guard guard(cancelMutex_);
        waitFlag_.store(true);
        waitInterrupt_ = std::stop_source();
        if (abort_.stop_requested()) {
            waitInterrupt_.request_stop();
        }
        interrupt = waitInterrupt_.get_token();
        abort = abort_.get_token();
    }
    PictureWait wait(monitorTimeout_, waitFlag_, interrupt, abort, sleeper_);
    ZEP3D_STATUS status{};
    const StreamStep step = stream_.AwaitPicture(status, wait);
    result = step.outcome == StreamOutcome::kFailed ? step.result
             : step.Ok()                            ? ZEP3D_OK
                                                    : kControllerFailure;
    return step.Ok();
}

uint32_t ChannelController::StopMonitor() {
    zep3d::client::StreamControl plain;
    return stream_.Stop(plain).result;  // a failed stop resets the port; its result counts
}

int ChannelController::IsFrameReady() {
    uint32_t statusResult = 0;
    return IsFrameReady(statusResult);
}

int ChannelController::IsFrameReady(uint32_t& statusResult) {
    uint32_t state = 0;
    statusResult = exports_.GetStatus2(&state);
    return statusResult == ZEP3D_OK && state == ZEP3D_FRAME_STATE_READY ? 1 : 0;
}

uint32_t ChannelController::ReadHeader(CFrameData& store) {
    HeaderReceiveArea area{};
    zep3d::client::StreamControl plain;
    const StreamStep step = stream_.ReadHeader(area.header, plain);
    if (step.outcome == StreamOutcome::kFailed) {
        ShowMessage(FormatMessage("MonGetHeader [%08X]", step.result));
        return step.result;
    }
    if (!step.Ok()) {
        return kControllerFailure;  // a zero size: the port was reset, the parameters cleared
    }
    FrameHeaderArea header{};
    std::memcpy(header.data(), &area, sizeof area);
    store.SetHeader(header);
    return ZEP3D_OK;
}

uint32_t ChannelController::ReadFrame(CFrameData& store, int32_t pictureType) {
    const uint64_t frameLength =
        zep3d::client::FrameBytes(store.HeaderWord(CFrameData::kWidthWord),
                                  store.HeaderWord(CFrameData::kHeightWord), pictureType);
    const uint64_t request = zep3d::client::FrameRequest(frameLength);
    // A side above the largest is no picture a board sends: refused rather than allocated.
    if (request > kMaxRequestLength ||
        store.HeaderWord(CFrameData::kWidthWord) > client::kLargestFrameSide ||
        store.HeaderWord(CFrameData::kHeightWord) > client::kLargestFrameSide) {
        return kControllerFailure;
    }
    if (static_cast<uint64_t>(store.Capacity()) != request) {
        // A failed allocation leaves no buffer, which the library refuses below.
        (void)store.Reallocate(static_cast<int32_t>(request));
        store.SetFrameLength(static_cast<int32_t>(frameLength));
    }
    uint32_t got = 0;
    zep3d::client::StreamControl plain;
    const StreamStep step =
        stream_.ReadFrame(store.Buffer(), static_cast<uint32_t>(request), got, plain);
    if (step.outcome == StreamOutcome::kFailed) {
        ShowMessage(FormatMessage("ZEPUSB20_MonGetFrame [%08X]", step.result));
        return step.result;
    }
    return step.Ok() ? ZEP3D_OK : kControllerFailure;
}

int ChannelController::FetchFrame(CFrameData& store, int32_t pictureType) {
    std::lock_guard lock(lock_);
    if (!PollForReadyFrame()) {
        return 0;
    }
    if (ReadHeader(store) != ZEP3D_OK) {
        ShowMessage(texts_.headerFailed);
        return 0;
    }
    if (ReadFrame(store, pictureType) != ZEP3D_OK) {
        ShowMessage(texts_.frameFailed);
        return 0;
    }
    return 1;
}

bool ChannelController::PollForReadyFrame() {
    FramePoll poll(monitorTimeout_, AbortToken());
    const StreamStep step = stream_.WaitForFrame(poll);
    if (step.outcome == StreamOutcome::kFailed) {
        ShowMessage(texts_.statusFailed);
    }
    return step.Ok();  // gave up waiting or aborted: no message
}

}  // namespace zep3d::viewer
