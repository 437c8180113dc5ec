// Channel controller: the monitor stream, the wait for an input picture and the frame fetch.
#include <cstring>

#include "channel/channel_controller.h"

namespace zep {
namespace {

constexpr std::chrono::milliseconds kPicturePollPause{100};
// Frame state of GetStatus2 that means a frame can be read.
constexpr uint32_t kFrameReady = 2;
// Picture type with one byte per pixel; all others have two.
constexpr int32_t kOneBytePictureType = 2;
// Frame requests are whole multiples of this many bytes.
constexpr uint64_t kRequestGranule = 64;
// The largest request a store's signed 32-bit capacity can hold; a header asking for more is a
// size error rather than a buffer smaller than the picture it claims.
constexpr uint64_t kMaxRequestLength = 0x7FFFFFC0u;

// The header as the library fills it, inside the 512-byte area kept with the frame.
struct HeaderReceiveArea {
    ZEP3D_FRAME_HEADER header;
    uint8_t rest[sizeof(FrameHeaderArea) - sizeof(ZEP3D_FRAME_HEADER)];
};
static_assert(sizeof(HeaderReceiveArea) == sizeof(FrameHeaderArea));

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
    const ZEP3D_MON_PARAM param{cutX, cutY, cutSizeW, cutSizeH};
    result = exports_.MonStart(&param);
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
    int64_t polls = 0;
    for (;;) {
        ZEP3D_STATUS status{};
        result = exports_.GetStatus(&status);
        if (result != ZEP3D_OK) {
            return false;
        }
        if (status.OrgSizeW > 0 && status.OrgSizeH > 0) {
            return true;
        }
        // 64-bit, so that a huge time-out from the settings cannot overflow.
        const int32_t timeout = monitorTimeout_.load(std::memory_order_relaxed);
        if (timeout > 0) {
            ++polls;
        }
        if (polls > int64_t{timeout} * 10 || !waitFlag_.load() || abort.stop_requested()) {
            result = kControllerFailure;
            return false;
        }
        sleeper_.Pause(kPicturePollPause, interrupt);
    }
}

uint32_t ChannelController::StopMonitor() {
    const uint32_t result = exports_.MonStop();
    if (result != ZEP3D_OK) {
        (void)exports_.BusReset();  // best effort to unstick the board; MonStop's result counts
    }
    return result;
}

int ChannelController::IsFrameReady() {
    uint32_t statusResult = 0;
    return IsFrameReady(statusResult);
}

int ChannelController::IsFrameReady(uint32_t& statusResult) {
    uint32_t state = 0;
    statusResult = exports_.GetStatus2(&state);
    return statusResult == ZEP3D_OK && state == kFrameReady ? 1 : 0;
}

uint32_t ChannelController::ReadHeader(CFrameData& store) {
    HeaderReceiveArea area{};
    const uint32_t result = exports_.MonGetHeader(&area.header);
    if (result != ZEP3D_OK) {
        ShowMessage(FormatMessage("MonGetHeader [%08X]", result));
        return result;
    }
    if (area.header.MonSizeW > 0 && area.header.MonSizeH > 0) {
        FrameHeaderArea header{};
        std::memcpy(header.data(), &area, sizeof area);
        store.SetHeader(header);
        return ZEP3D_OK;
    }
    // A zero size means the stream is out of step: reset the port and clear the parameters.
    // Both results are ignored; the size error is what the caller needs to know.
    (void)exports_.BusReset();
    (void)SetParam(0, 0, 0, 0, 0, 0);
    return kControllerFailure;
}

uint32_t ChannelController::ReadFrame(CFrameData& store, int32_t pictureType) {
    const uint64_t width = store.HeaderWord(CFrameData::kWidthWord);
    const uint64_t height = store.HeaderWord(CFrameData::kHeightWord);
    const uint64_t bytesPerPixel = pictureType == kOneBytePictureType ? 1 : 2;
    const uint64_t frameLength = width * height * bytesPerPixel;
    const uint64_t request =
        (frameLength + kRequestGranule - 1) / kRequestGranule * kRequestGranule;
    if (request > kMaxRequestLength) {
        return kControllerFailure;
    }
    if (static_cast<uint64_t>(store.Capacity()) != request) {
        // A failed allocation leaves no buffer, which the library refuses below.
        (void)store.Reallocate(static_cast<int32_t>(request));
        store.SetFrameLength(static_cast<int32_t>(frameLength));
    }
    uint32_t got = 0;
    const uint32_t result =
        exports_.MonGetFrame(store.Buffer(), static_cast<uint32_t>(request), &got);
    if (result != ZEP3D_OK || got != request) {
        // Bytes of this frame may still wait in the data pipe and would be read as the start of
        // the next one: reset the port to clear them. Its result changes nothing here.
        (void)exports_.BusReset();
    }
    if (result != ZEP3D_OK) {
        ShowMessage(FormatMessage("ZEPUSB20_MonGetFrame [%08X]", result));
        return result;
    }
    return got == request ? ZEP3D_OK : kControllerFailure;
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
    const std::stop_token abort = AbortToken();
    int64_t polls = 0;
    for (;;) {
        if (abort.stop_requested()) {
            return false;  // the worker is being ended: no message
        }
        // Read on every round; 64-bit so that a huge time-out cannot overflow.
        const int32_t timeout = monitorTimeout_.load(std::memory_order_relaxed);
        if (timeout != 0 && polls >= int64_t{timeout} * 100) {
            return false;  // gave up waiting: no message
        }
        uint32_t statusResult = 0;
        if (IsFrameReady(statusResult) == 1) {
            return true;
        }
        if (statusResult != ZEP3D_OK) {
            ShowMessage(texts_.statusFailed);
            return false;
        }
        if (timeout > 0) {
            ++polls;  // no pause: each poll is one exchange with the board, which paces the loop
        }
    }
}

}  // namespace zep
