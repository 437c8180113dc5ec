// SPDX-License-Identifier: LGPL-2.1-or-later
// A simulated board with its driver, as the driver port sees it: the driver control codes over
// the board model, safe to use from many connections (processes) at once. A bulk read waits
// only while the board stalls; a bus reset, an unplug or a shutdown ends every wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "boardsim/device/usb_bus.h"
#include "boardsim/device/usb_descriptors.h"
#include "boardsim/model/board_model.h"

namespace zep3d::boardsim {

struct ExchangeAnswer {
    bool ok = false;
    uint32_t error = 0;  // errno when !ok
    uint32_t byteCount = 0;
    std::vector<Segment> payload;  // bytes read (at most the output length)
};

// System errors of failed exchanges.
inline constexpr uint32_t kErrorGone = 19;       // ENODEV: unplugged, or opened before a replug
inline constexpr uint32_t kErrorAborted = 125;   // ECANCELED: ended by a bus reset
inline constexpr uint32_t kErrorInvalid = 22;    // EINVAL: unknown code, bad pipe or input
inline constexpr uint32_t kErrorShutdown = 108;  // ESHUTDOWN: the simulator stops

class BoardDevice {
public:
    // With a bus, bulk transfers take the time the bus gives them (high-speed microframes);
    // without one they complete at once.
    BoardDevice(const BoardConfig& config, const Clock& clock,
                std::unique_ptr<FramePattern> pattern = nullptr, UsbBus* bus = nullptr);

    const BoardConfig& Config() const { return config_; }

    // The token an open handle carries: valid until the board is unplugged. 0 when absent.
    uint64_t OpenToken();
    // One driver control exchange. `sent` holds the bytes of codes that send to the device.
    // `peer`: the process that asked, 0 when unknown (for the board's trace only).
    ExchangeAnswer Exchange(uint64_t token, uint32_t code, std::span<const uint8_t> input,
                            uint32_t outputLength, std::span<const uint8_t> sent,
                            uint32_t peer = 0);

    void Unplug();
    // Back after an unplug, powered on afresh; handles from before stay gone.
    void Plug();
    bool Plugged();
    // Ends every wait for good.
    void Shutdown();
    // Bulk reads waiting right now for the stalled board: what a test waits for before it
    // frees them, so that it never frees a read that has not reached the board yet.
    unsigned WaitingReads();
    // Its state and recent events, several lines, for explaining a failure.
    std::string Describe();
    // Called (outside the lock) after the board answered a device-reset command.
    void SetResetHandler(std::function<void()> handler) { onReset_ = std::move(handler); }

    // Runs `f` on the model under the lock (controls and inspection) and wakes waiting reads.
    template <class F>
    auto WithModel(F&& f) {
        std::lock_guard lock(mutex_);
        struct Wake {
            std::condition_variable& cv;
            ~Wake() { cv.notify_all(); }
        } wake{changed_};
        return f(model_);
    }

private:
    uint32_t Failure(uint64_t token, uint64_t epoch) const;
    ExchangeAnswer BulkRead(std::unique_lock<std::mutex>& lock, uint64_t token,
                            std::span<const uint8_t> input, uint32_t capacity, uint32_t peer);
    ExchangeAnswer BulkWrite(std::span<const uint8_t> input, std::span<const uint8_t> sent,
                             bool& resetRequested);
    ExchangeAnswer Describe(uint32_t code, std::span<const uint8_t> input, uint32_t capacity);
    const PipeInfo* Pipe(std::span<const uint8_t> input) const;
    // Holds a transfer of `bytes` on `input`'s pipe until the bus has carried it; a failure
    // meanwhile (unplug, bus reset, shutdown) fails it. The lock is released while waiting.
    ExchangeAnswer OnTheBus(std::unique_lock<std::mutex>& lock, uint64_t token, uint64_t epoch,
                            std::span<const uint8_t> input, size_t bytes, ExchangeAnswer answer);

    const BoardConfig config_;
    const Clock& clock_;
    UsbBus* const bus_;
    const std::vector<PipeInfo> pipes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    BoardModel model_;
    bool plugged_ = true;
    bool shutdown_ = false;
    uint64_t generation_ = 1;
    uint64_t resetEpoch_ = 0;
    unsigned waitingReads_ = 0;
    std::function<void()> onReset_;
};

}  // namespace zep3d::boardsim
