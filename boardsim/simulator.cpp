// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator: device directory entries, board controls and device-reset timing.
#include "simulator.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "boardsim/control/line_commands.h"
#include "boardsim/transport/socket_server.h"

namespace zep3d::boardsim {

namespace fs = std::filesystem;

namespace {
// A device reset answers first and leaves the bus a moment later.
constexpr auto kResetLeaveDelay = std::chrono::milliseconds(20);

// Sets up the boards, serves them through a socket server and carries out controls and device
// resets on them. The constructor makes buses and boards first, then directories, server and timer
// thread, and last the entries and the optional TCP address; Teardown undoes this, both for the
// destructor and for a constructor that fails halfway. Fault and stall controls reach a board's
// model through WithModel. A reset goes from ScheduleReset through timers_ to TimerLoop, which
// calls the same Unplug and Plug as outside callers; timerMutex_ guards timers_ and stopping_.
wire::SimulatorKey RandomKey() {
    wire::SimulatorKey key;
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what is filled and never returns a partly filled key.
    while (filled < key.size()) {
        ssize_t n = ::getrandom(key.data() + filled, key.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        filled += size_t(n);
    }
    return key;
}

// Writes `text` to `path` for the owner's eyes only, replacing a file an earlier run left (but
// never following a link planted there).
void WritePrivateFile(const fs::path& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open applies only to a file it creates. For one that already existed,
    // fchmod has to narrow the permissions before the text is written.
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
              ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // Saved at once, because close may overwrite errno.
    int error = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
    }
}

}  // namespace

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options)) {
    if (options_.deviceDir.empty()) throw std::runtime_error("no device directory given");
    const Clock& clock = options_.clock ? *options_.clock : steadyClock_;
    if (options_.timing == TransferTiming::kUsb2) {
        const size_t count = options_.bus == BusSharing::kShared ? 1 : options_.boards.size();
        for (size_t i = 0; i < count; ++i) buses_.push_back(std::make_unique<UsbBus>(clock));
    }
    unsigned perClass[2] = {0, 0};
    for (unsigned p = 0; p < options_.boards.size(); ++p) {
        const BoardConfig& config = options_.boards[p];
        auto pattern = options_.pattern ? options_.pattern(p) : nullptr;
        // Shared timing has one bus, so min(p, 0) gives it to every board; separate timing has one
        // per board and the index is p. Without timing the pointer is null.
        UsbBus* bus =
            buses_.empty() ? nullptr : buses_[std::min<size_t>(p, buses_.size() - 1)].get();
        char name[32];
        // Numbers run per interface class: boards of classes 0, 1, 0 become board00, board00 and
        // board01, the first two in different class directories.
        std::snprintf(name, sizeof(name), "board%02u", perClass[int(config.interfaceClass)]++);
        boards_.push_back(
            Board{std::make_unique<BoardDevice>(config, clock, std::move(pattern), bus),
                  options_.deviceDir / wire::driver::ClassGuid(config.interfaceClass) / name});
        boards_.back().device->SetResetHandler([this, p] { ScheduleReset(p); });
    }
    // The destructor does not run for a constructor that throws, so directories made before the
    // failure have to be removed here.
    try {
        CreateDirectories();
    } catch (...) {
        Teardown();
        throw;
    }
    server_ = std::make_unique<SocketServer>();
    timer_ = std::thread([this] { TimerLoop(); });
    for (unsigned p = 0; p < boards_.size(); ++p) {
        std::string error = server_->Serve(p, boards_[p].entry, *boards_[p].device);
        if (!error.empty()) {
            Teardown();  // undo what was created before failing
            throw std::runtime_error(error);
        }
    }
    if (options_.tcp) {
        try {
            ServeTcp();
        } catch (...) {
            Teardown();
            throw;
        }
    }
}

void Simulator::ServeTcp() {
    const wire::SimulatorKey key = RandomKey();
    WritePrivateFile(KeyFile(), wire::FormatSimulatorKey(key));
    // Set before serving starts, so that Teardown removes the key file even if ServeTcp fails
    // below.
    wroteKeyFile_ = true;
    wire::SimulatorAddress address = *options_.tcp;
    std::string error = server_->ServeTcp(
        address, key, [this](std::string_view line) { return RunLineCommand(*this, line); });
    if (!error.empty()) throw std::runtime_error(error);
    tcpAddress_ = address;
}

Simulator::~Simulator() { Teardown(); }

void Simulator::Teardown() {
    {
        std::lock_guard lock(timerMutex_);
        stopping_ = true;
        timerChanged_.notify_all();
    }
    // The timer thread ends first: an action still running may use server_ and the boards, and no
    // replug may follow the shutdown below.
    if (timer_.joinable()) timer_.join();
    for (Board& b : boards_) b.device->Shutdown();
    if (server_) server_->Stop();
    server_.reset();
    if (wroteKeyFile_) {
        std::error_code ec;
        fs::remove(KeyFile(), ec);
        wroteKeyFile_ = false;
    }
    // Reverse order of creation puts children before parents; a directory that still holds one
    // could not be removed.
    for (auto it = createdDirectories_.rbegin(); it != createdDirectories_.rend(); ++it) {
        std::error_code ec;
        fs::remove(*it, ec);  // only if empty: others' entries stay
    }
    createdDirectories_.clear();
}

void Simulator::CreateDirectories() {
    std::vector<fs::path> needed;
    // Climbs to the nearest existing ancestor: for /tmp/a/b with only /tmp present, it collects b,
    // then a. The root is its own parent, hence the break.
    for (fs::path dir = options_.deviceDir; !dir.empty() && !fs::exists(dir);
         dir = dir.parent_path()) {
        needed.push_back(dir);
        if (dir == dir.parent_path()) break;
    }
    for (const Board& b : boards_) {
        fs::path classDir = b.entry.parent_path();
        if (!fs::exists(classDir) &&
            std::find(needed.begin(), needed.end(), classDir) == needed.end()) {
            needed.insert(needed.begin(), classDir);
        }
    }
    // A parent's path is shorter than its child's, so ordering by length creates parents first.
    std::sort(needed.begin(), needed.end(), [](const fs::path& a, const fs::path& b) {
        return a.native().size() < b.native().size();
    });
    for (const fs::path& dir : needed) {
        std::error_code ec;
        // create_directory returns false without an error if the directory has appeared meanwhile;
        // it is then not recorded, and Teardown leaves it alone.
        if (fs::create_directory(dir, ec)) createdDirectories_.push_back(dir);
        if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
    }
}

const fs::path& Simulator::EntryPath(unsigned position) const { return boards_.at(position).entry; }

BoardDevice& Simulator::GetBoard(unsigned position) { return *boards_.at(position).device; }

void Simulator::Unplug(unsigned position) {
    BoardDevice& device = GetBoard(position);
    server_->Withdraw(position);
    device.Unplug();
}

void Simulator::Plug(unsigned position) {
    BoardDevice& device = GetBoard(position);
    // If a caller plugs the board back between the two steps of a reset, the queued Plug ends here
    // and does not serve the entry twice.
    if (device.Plugged()) return;
    device.Plug();
    std::string error = server_->Serve(position, boards_[position].entry, device);
    if (!error.empty()) throw std::runtime_error(error);
}

void Simulator::Refuse(unsigned position, uint32_t code, uint32_t status) {
    GetBoard(position).WithModel([&](BoardModel& m) {
        m.Faults().commands.push_back({CommandFault::Kind::kRefuse, code, status});
    });
}

void Simulator::EmptyPayload(unsigned position, uint32_t code) {
    GetBoard(position).WithModel([&](BoardModel& m) {
        m.Faults().commands.push_back({CommandFault::Kind::kEmptyPayload, code, 0});
    });
}

void Simulator::Stall(unsigned position) {
    GetBoard(position).WithModel([](BoardModel& m) { m.Stall(); });
}

void Simulator::Release(unsigned position) {
    GetBoard(position).WithModel([](BoardModel& m) { m.Release(); });
}

void Simulator::ZeroHeader(unsigned position) {
    GetBoard(position).WithModel([](BoardModel& m) { m.Faults().zeroHeader = true; });
}

void Simulator::AddFrameLengthFault(unsigned position, FrameLengthFault fault) {
    GetBoard(position).WithModel([&](BoardModel& m) {
        std::deque<FrameLengthFault>& pending = m.Faults().frameLengths;
        // Once the limit is reached, further faults are silently dropped.
        if (pending.size() < kMaxPendingFrameFaults) pending.push_back(fault);
    });
}

void Simulator::ShortFrame(unsigned position, uint32_t bytes) {
    AddFrameLengthFault(position, {FrameLengthFault::Kind::kShort, bytes});
}

void Simulator::LongFrame(unsigned position, uint32_t bytes) {
    AddFrameLengthFault(position, {FrameLengthFault::Kind::kLong, bytes});
}

void Simulator::StallFrame(unsigned position) {
    GetBoard(position).WithModel([](BoardModel& m) { m.Faults().stallInFrame = true; });
}

std::string Simulator::DescribeBoard(unsigned position) { return GetBoard(position).Describe(); }

void Simulator::ScheduleReset(unsigned position) {
    // Real time, even if options_.clock is set, since TimerLoop waits on the steady clock. With
    // resetDelayMs 300 the board leaves after 20 ms and returns after 320 ms.
    auto now = std::chrono::steady_clock::now();
    auto back = now + kResetLeaveDelay +
                std::chrono::milliseconds(boards_[position].device->Config().resetDelayMs);
    std::lock_guard lock(timerMutex_);
    timers_.emplace_back(now + kResetLeaveDelay, [this, position] { Unplug(position); });
    timers_.emplace_back(back, [this, position] { Plug(position); });
    timerChanged_.notify_all();
}

void Simulator::TimerLoop() {
    std::unique_lock lock(timerMutex_);
    while (!stopping_) {
        auto next =
            std::min_element(timers_.begin(), timers_.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        if (next == timers_.end()) {
            timerChanged_.wait(lock);
            continue;
        }
        // A wake before the deadline may mean an earlier timer or a stop, so the loop checks both
        // again.
        if (timerChanged_.wait_until(lock, next->first) == std::cv_status::no_timeout) continue;
        auto action = std::move(next->second);
        timers_.erase(next);
        // Actions run unlocked, so ScheduleReset and Teardown can take the mutex while a board is
        // being unplugged or plugged.
        lock.unlock();
        // An exception leaving the thread function would terminate the process.
        try {
            action();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zep3d-boardsim: %s\n", e.what());  // a replug that failed
        }
        lock.lock();
    }
}

}  // namespace zep3d::boardsim
