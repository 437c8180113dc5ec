// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel controller: construction, open and close, status, parameters, I2C and cancellation.
#include "viewer/channel/channel_controller.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <span>
#include <thread>

#include "client/call_watchdog.h"
#include "client/register_block.h"

namespace zep3d::viewer {
namespace {

// The library lists at most this many boards; more in a count means something is wrong.
constexpr uint32_t kMaxListedBoards = 8;
// How long an abort waits for the worker to leave the lock before it resets the bus again.
constexpr std::chrono::milliseconds kAbortStep{50};
constexpr std::chrono::milliseconds kLockProbe{1};

uint32_t BoardNumberOf(uint32_t deviceId) { return (deviceId >> 16) & 7; }

}  // namespace

std::string FormatMessage(const char* format, ...) {
    std::array<char, 256> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return text.data();
}

ChannelController::ChannelController(const SlotBinding& binding, MessageService& messages,
                                     Sleeper& sleeper)
    : exports_(binding.exports),
      stream_(binding.exports, zep3d::client::MonitorPolicy{}),
      texts_(binding.texts),
      messages_(messages),
      sleeper_(sleeper) {
    (void)exports_.Init();  // a missing device record shows up as a failure of each later call
}

ChannelController::~ChannelController() {
    exports_.End();  // the board is not closed here: whoever opened it closes it
}

void ChannelController::CancelMonitorWait() {
    std::lock_guard guard(cancelMutex_);
    waitFlag_.store(false);
    waitInterrupt_.request_stop();
}

uint32_t ChannelController::Open() {
    if (IsOpen()) {
        return ZEP3D_OK;  // the board number is not compared again
    }
    std::lock_guard lock(lock_);
    uint32_t count = 0;
    const uint32_t result = exports_.EnumDevice(ZEP3D_MODE_1, &count, nullptr);
    if (result == ZEP3D_OK && count > 0 && count <= kMaxListedBoards) {
        OpenListedBoard(count);
    }
    return IsOpen() ? ZEP3D_OK : ZEP3D_ERR_NO_DEVICE;
}

uint32_t ChannelController::OpenListedBoard(uint32_t listCount) {
    // Room for as many ids as the library ever stores, should a board appear after counting.
    std::array<uint32_t, kMaxListedBoards> ids{};
    uint32_t listed = listCount;
    if (exports_.EnumDevice(ZEP3D_MODE_1, &listed, ids.data()) != ZEP3D_OK) {
        if (texts_.openDiagnostics) {
            ShowMessage("Error4");
        }
        return ZEP3D_ERR_NO_DEVICE;
    }
    listed = std::min(listed, kMaxListedBoards);
    const auto end = ids.begin() + listed;
    const auto match =
        std::find_if(ids.begin(), end, [&](uint32_t id) { return BoardNumberOf(id) == boardNo_; });
    if (match == end) {
        ShowOpenDiagnostics(ids.data(), listed);
        return ZEP3D_ERR_NO_DEVICE;
    }
    (void)exports_.DeviceSelect(*match);  // gives back the device position, already known
    const uint32_t result = exports_.Open(ZEP3D_MODE_1);
    if (result == ZEP3D_OK) {
        open_.store(true);
    } else if (texts_.openDiagnostics) {
        ShowMessage("Error2");
    }
    return result;
}

void ChannelController::ShowOpenDiagnostics(const uint32_t* ids, uint32_t count) {
    if (!texts_.openDiagnostics) {
        return;
    }
    ShowMessage(FormatMessage("ulBoadNo=%08x", boardNo_));
    for (uint32_t j = 0; j < count; ++j) {
        ShowMessage(FormatMessage("3-[%d]:num=%08x", static_cast<int>(j), ids[j]));
    }
}

uint32_t ChannelController::Close() {
    if (!IsOpen()) {
        return ZEP3D_OK;
    }
    std::lock_guard lock(lock_);
    const uint32_t result = exports_.Close(ZEP3D_MODE_1);
    if (result == ZEP3D_OK) {
        open_.store(false);
        exports_.DeviceRelease();
    }
    return result;
}

uint32_t ChannelController::SetParam(uint32_t mask, uint32_t v1, uint32_t v2, uint32_t v3,
                                     uint32_t v4, uint32_t v5) {
    ZEP3D_PARAM param{mask, v1, v2, v3, v4, v5};
    return exports_.SetParam(&param);
}

uint32_t ChannelController::GetStatus(ZEP3D_STATUS& status) {
    std::lock_guard lock(lock_);
    return exports_.GetStatus(&status);
}

uint32_t ChannelController::WriteI2C(uint32_t options, uint32_t slave, uint32_t length,
                                     const uint8_t* data) {
    std::lock_guard lock(lock_);
    return exports_.I2COneBlockWrite(slave, length + 1, options, data);
}

uint32_t ChannelController::ReadI2C(uint32_t options, uint32_t slave, uint32_t length,
                                    uint8_t* data) {
    std::lock_guard lock(lock_);
    return zep3d::client::ReadRegisters(exports_, slave, std::span(data, 1),
                                        std::span(data + 1, length), options);
}

uint32_t ChannelController::BusReset() { return exports_.BusReset(); }

bool ChannelController::AbortOperations(std::chrono::milliseconds bound) {
    {
        std::lock_guard guard(cancelMutex_);
        abort_.request_stop();
        waitInterrupt_.request_stop();
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Waits, polls and dismissed boxes end by themselves at once; a transfer to a stalled board
    // ends only when the bus reset aborts it, so the watchdog resets until the worker has left
    // the lock. try_lock in short steps rather than a timed lock, which sanitizers cannot follow.
    const zep3d::client::ScopedCallWatch resets(exports_, kAbortStep, kAbortStep);
    while (!lock_.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockProbe);
    }
    lock_.unlock();
    return true;
}

void ChannelController::ResumeOperations() {
    std::lock_guard guard(cancelMutex_);
    abort_ = std::stop_source();
}

std::stop_token ChannelController::AbortToken() {
    std::lock_guard guard(cancelMutex_);
    return abort_.get_token();
}

void ChannelController::ShowMessage(const std::string& text) {
    const std::stop_token abort = AbortToken();
    if (abort.stop_requested()) {
        return;  // the operation is being ended: nobody is to wait for an operator
    }
    messages_.Show(text, abort);
}

}  // namespace zep3d::viewer
