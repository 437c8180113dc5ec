// SPDX-License-Identifier: LGPL-2.1-or-later
// The board simulator as tests and the daemon use it: N boards served in a device directory,
// with controls for faults, unplugging and stalls, and inspection of what the boards received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boardsim/device/board_device.h"
#include "boardsim/model/board_config.h"
#include "boardsim/model/clock.h"
#include "boardsim/model/frame_pattern.h"
#include "wire/simulator_address.h"

namespace zep3d::boardsim {

class SocketServer;

// How long transfers take: at once, or as on a USB 2.0 high-speed bus.
enum class TransferTiming { kNone, kUsb2 };
// With USB 2.0 timing: each board on a host controller of its own, or all on one bus.
enum class BusSharing { kSeparate, kShared };

struct SimulatorOptions {
    std::filesystem::path deviceDir;
    std::vector<BoardConfig> boards;  // positions in this order
    const Clock* clock = nullptr;     // null: the steady clock
    // Makes the picture source of each board (by position); null: moving colour bars.
    std::function<std::unique_ptr<FramePattern>(unsigned position)> pattern;
    TransferTiming timing = TransferTiming::kNone;
    BusSharing bus = BusSharing::kSeparate;
    // Also serve every board on this loopback TCP address (port 0: one the system chooses),
    // for programs that cannot reach the device directory. The key that connections must
    // present is written to the key file (keyFileName in the device directory, owner only).
    std::optional<wire::SimulatorAddress> tcp;
};

inline constexpr const char* kKeyFileName = "tcp-key";

class Simulator {
public:
    // Creates the class directories and one entry per board; throws std::runtime_error.
    explicit Simulator(SimulatorOptions options);
    // Stops serving and removes what it created in the device directory.
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    size_t BoardCount() const { return boards_.size(); }
    // The directory entry of the board at `position` (position in the order given).
    const std::filesystem::path& EntryPath(unsigned position) const;
    // Throws std::out_of_range for a position that does not exist.
    BoardDevice& GetBoard(unsigned position);
    // The TCP address served (its port chosen), when options.tcp asked for one.
    std::optional<wire::SimulatorAddress> TcpAddress() const { return tcpAddress_; }
    std::filesystem::path KeyFile() const { return options_.deviceDir / kKeyFileName; }

    // Controls (as the daemon's line commands).
    void Unplug(unsigned position);
    void Plug(unsigned position);
    void Refuse(unsigned position, uint32_t code, uint32_t status);
    void EmptyPayload(unsigned position, uint32_t code);
    void Stall(unsigned position);
    void Release(unsigned position);
    void ZeroHeader(unsigned position);
    // Each frame length fault shapes a frame of its own, in the order given.
    void ShortFrame(unsigned position, uint32_t bytes);
    void LongFrame(unsigned position, uint32_t bytes);
    void StallFrame(unsigned position);

    // The board's state and recent events, several lines, for explaining a failure.
    std::string DescribeBoard(unsigned position);

private:
    struct Board {
        std::unique_ptr<BoardDevice> device;
        std::filesystem::path entry;
    };
    void CreateDirectories();
    void ServeTcp();
    void Teardown();  // idempotent
    void ScheduleReset(unsigned position);
    void TimerLoop();
    void AddFrameLengthFault(unsigned position, FrameLengthFault fault);

    SimulatorOptions options_;
    SteadyClock steadyClock_;
    std::vector<std::unique_ptr<UsbBus>> buses_;  // none without timing
    std::vector<Board> boards_;
    std::vector<std::filesystem::path> createdDirectories_;
    std::unique_ptr<SocketServer> server_;
    std::optional<wire::SimulatorAddress> tcpAddress_;
    bool wroteKeyFile_ = false;

    // Device resets: replug the board after its delay, on a timer thread.
    std::mutex timerMutex_;
    std::condition_variable timerChanged_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> timers_;
    bool stopping_ = false;
    std::thread timer_;
};

}  // namespace zep3d::boardsim
