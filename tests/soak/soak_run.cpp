// SPDX-License-Identifier: LGPL-2.1-or-later
// A soak run: four simulated boards streaming through the viewer's monitoring session while a
// seeded random schedule injects every fault the simulator has, and an operator restarts
// monitoring after each error or frozen picture. At the end it prints, and checks: frames whole
// and in order per board, faults injected, restarts, the longest stop, no answer left unread on
// a board's command pipe after any stop, resident memory through the run (judged by its slope
// over the second half), open file descriptors at the start and the end, and that every board
// opens in another process at the first try (else the probe step that failed, and every board's
// state and recent events).
//   zep-soak [--seconds S] [--seed N] [--boards B]
// Exit status 0 when every check holds, 1 otherwise, 2 on bad usage.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "boardsim/simulator.h"
#include "client/board.h"
#include "tests/support/message_sink/recording_message_sink.h"
#include "tests/support/private_device_directory.h"
#include "viewer/channel/channel_controller.h"
#include "viewer/channel/monitoring_session.h"
#include "wire/board_protocol.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
namespace sim = zep3d::boardsim;
using zep3d::viewer::kSlotCount;

// Frames carry their index in their first and last eight bytes, so a frame is known whole (both
// the same) and in order (indexes rise).
class StampedPattern final : public sim::FramePattern {
public:
    void Prepare(const sim::FrameGeometry& geometry) override { geometry_ = geometry; }
    void Render(uint64_t index, sim::FrameImage& frame) override {
        const size_t size = geometry_.Bytes();
        if (frame.bytes.size() != size) frame.bytes.assign(size, 0x80);
        if (size >= 16) {
            std::memcpy(frame.bytes.data(), &index, 8);
            std::memcpy(frame.bytes.data() + size - 8, &index, 8);
        }
        frame.index = int64_t(index);
    }

private:
    sim::FrameGeometry geometry_;
};

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Resident memory through the run, one sample every half second.
struct MemorySample {
    double seconds;  // since the run started
    long kilobytes;
};

// The memory check. Frame buffers of up to 6 MB (2048 x 1536 x 2) come and go with every
// restart, so single samples jump by megabytes; what a leak raises is the floor under them. The
// second half of the run (after the allocator's arenas and the simulator's queues have grown to
// their working size, which takes the first minute or so) is cut into up to 16 windows, the
// lowest sample of each is its floor, and the floors' least-squares slope is the growth rate.
// The run fails when both
// - the rate exceeds 100 kB a minute: 6 MB an hour, 140 MB a day, which would exhaust a small
//   machine running the viewer for a few weeks; slower drifts are the allocator's and cannot be
//   told from a leak within hours; and
// - the rise it makes over the second half exceeds 8 MB: more than one retained buffer of the
//   largest frame (glibc raises its mmap threshold after freeing such buffers, and may then keep
//   one on the heap for good), so that a step of the heap is not taken for a slope.
// A one-minute run therefore fails only on a leak of more than 16 MB a minute; a two-hour run
// on one of more than 133 kB a minute. A run shorter than a minute is not judged: its second
// half is still the working size being reached (10-second runs rose by 8 MB in it).
struct MemoryVerdict {
    double slopeKbPerMinute = 0;
    double riseKb = 0;
    bool judged = false;
    bool ok = true;
};
constexpr double kShortestJudgedHalfSeconds = 30;
constexpr double kMaxSlopeKbPerMinute = 100;
constexpr double kNoiseFloorKb = 8192;

MemoryVerdict JudgeMemory(const std::vector<MemorySample>& samples) {
    MemoryVerdict verdict;
    const size_t half = samples.size() / 2;
    const size_t count = samples.size() - half;
    if (count < 4 || samples.back().seconds - samples[half].seconds < kShortestJudgedHalfSeconds)
        return verdict;  // too short a run to tell
    const size_t windows = std::min<size_t>(16, count / 2);
    std::vector<std::pair<double, double>> floors;  // minutes, kB
    for (size_t w = 0; w < windows; ++w) {
        const size_t from = half + w * count / windows;
        const size_t to = half + (w + 1) * count / windows;
        long lowest = samples[from].kilobytes;
        for (size_t i = from; i < to; ++i) lowest = std::min(lowest, samples[i].kilobytes);
        const double middle = (samples[from].seconds + samples[to - 1].seconds) / 2;
        floors.emplace_back(middle / 60, double(lowest));
    }
    double meanX = 0, meanY = 0;
    for (const auto& [x, y] : floors) {
        meanX += x;
        meanY += y;
    }
    meanX /= double(floors.size());
    meanY /= double(floors.size());
    double sxy = 0, sxx = 0;
    for (const auto& [x, y] : floors) {
        sxy += (x - meanX) * (y - meanY);
        sxx += (x - meanX) * (x - meanX);
    }
    if (sxx <= 0) return verdict;
    verdict.slopeKbPerMinute = sxy / sxx;
    const double halfMinutes = (samples.back().seconds - samples[half].seconds) / 60;
    verdict.riseKb = verdict.slopeKbPerMinute * halfMinutes;
    verdict.judged = true;
    verdict.ok =
        verdict.slopeKbPerMinute <= kMaxSlopeKbPerMinute || verdict.riseKb <= kNoiseFloorKb;
    return verdict;
}

// In a process of its own (zep-soak-probe, beside this program): every board opens, so no open
// mark was left behind and every board answers in step. A board missing from that process's
// list comes back as a line naming the probe step that failed, its result and the answers the
// probe read, which `missed` receives.
bool BoardsOpenElsewhere(int boards, std::vector<std::string>& missed) {
    const std::string probe =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zep-soak-probe").string();
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string count = std::to_string(boards);
        execl(probe.c_str(), probe.c_str(), count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) text.append(buffer, size_t(n));
        if (n < 0 && errno != EINTR) break;
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) missed.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class Fault {
    kUnplug,
    kStall,
    kRefuse,
    kEmpty,
    kZeroHeader,
    kShortFrame,
    kLongFrame,
    kStallFrame,
    kCount
};
constexpr const char* kFaultNames[] = {"unplug",     "stall",      "refuse",    "empty",
                                       "zeroheader", "shortframe", "longframe", "stallframe"};

struct BoardFigures {
    uint64_t frames = 0;
    uint64_t outOfOrder = 0;
    uint64_t torn = 0;
    int64_t lastIndex = -1;
    SteadyClock::time_point lastFrame = SteadyClock::now();
};

class Soak {
public:
    Soak(int boards, uint32_t seed, const std::string& deviceDir) : boards_(boards), random_(seed) {
        sim::SimulatorOptions options;
        options.deviceDir = deviceDir;
        options.timing = sim::TransferTiming::kUsb2;
        options.pattern = [](unsigned) { return std::make_unique<StampedPattern>(); };
        for (int n = 1; n <= boards; ++n) {
            sim::BoardConfig board;
            board.number = uint32_t(n);
            board.fpsCentis = 3000;
            options.boards.push_back(board);
        }
        simulator_ = std::make_unique<sim::Simulator>(std::move(options));
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            controllers_[slot - 1] = std::make_unique<zep3d::viewer::ChannelController>(
                zep3d::viewer::BindingOfSlot(slot), sink_,
                zep3d::viewer::SystemSleeper::Instance());
            controllers_[slot - 1]->SetBoardNo(uint32_t(slot));
            controllers_[slot - 1]->SetPresent(slot <= boards);
            pointers_[slot - 1] = controllers_[slot - 1].get();
        }
        session_ = std::make_unique<zep3d::viewer::MonitoringSession>(
            pointers_, zep3d::viewer::SystemSleeper::Instance());
    }

    // Monitoring on for a moment and off again without faults, so that the buffers and
    // connections every run needs exist before the start figures are taken.
    void WarmUp() {
        StartMonitoring();
        const auto end = SteadyClock::now() + 1s;
        while (SteadyClock::now() < end) {
            Tick();
            std::this_thread::sleep_for(1ms);
        }
        StopMonitoring();
        for (BoardFigures& f : figures_) f = BoardFigures{};
    }

    // Runs for `length` with faults.
    void Run(std::chrono::duration<double> length) {
        const auto begin = SteadyClock::now();
        const auto end = begin + length;
        auto nextFault = SteadyClock::now() + Between(200, 1500);
        auto nextSample = begin;
        memory_.clear();
        StartMonitoring();
        while (SteadyClock::now() < end) {
            if (SteadyClock::now() >= nextSample) {
                memory_.push_back(
                    {std::chrono::duration<double>(SteadyClock::now() - begin).count(),
                     ResidentKilobytes()});
                nextSample += 500ms;
            }
            if (SteadyClock::now() >= nextFault) {
                InjectFault();
                nextFault = SteadyClock::now() + Between(200, 1500);
            }
            ClearDueFaults();
            Tick();
            if (NeedsRestart()) {
                StopMonitoring();
                ++restarts_;
                std::this_thread::sleep_for(100ms);  // an operator's click takes a moment
                StartMonitoring();
            }
            std::this_thread::sleep_for(1ms);  // the render timer's period
        }
        StopMonitoring();
        ClearAllFaults();
    }

    bool Report() const {
        bool ok = true;
        for (int slot = 1; slot <= boards_; ++slot) {
            const BoardFigures& f = figures_[slot - 1];
            std::printf("board %d: %llu frames, %llu out of order, %llu torn\n", slot,
                        (unsigned long long)f.frames, (unsigned long long)f.outOfOrder,
                        (unsigned long long)f.torn);
            ok = ok && f.frames > 0 && f.outOfOrder == 0 && f.torn == 0;
        }
        std::printf("faults injected:");
        for (int kind = 0; kind < int(Fault::kCount); ++kind) {
            std::printf(" %s %d", kFaultNames[kind], injected_[size_t(kind)]);
        }
        std::printf("\nrestarts %d, boards given up %d, longest stop %.0f ms\n", restarts_,
                    givenUp_, longestStop_ * 1000);
        std::printf("answers left unread after a stop: %d\n", unreadAfterStop_);
        if (!firstUnread_.empty()) std::printf("the first: %s", firstUnread_.c_str());
        return ok && givenUp_ == 0 && unreadAfterStop_ == 0;
    }

    const std::vector<MemorySample>& Memory() const { return memory_; }

    // Every board's state and recent events, to explain a board the other process missed.
    std::string DescribeBoards() {
        std::string text;
        for (int position = 0; position < boards_; ++position) {
            text += "board at position " + std::to_string(position) + ": " +
                    simulator_->DescribeBoard(unsigned(position));
        }
        return text;
    }

private:
    std::chrono::milliseconds Between(int low, int high) {
        return std::chrono::milliseconds(std::uniform_int_distribution<int>(low, high)(random_));
    }

    void StartMonitoring() {
        // An operator clicks until monitoring starts (an unplugged board may be back later).
        for (int tries = 0; tries < 50; ++tries) {
            zep3d::viewer::SessionSettings settings;
            settings.monitorTimeout = 3;  // a board without frames ends its worker's poll
            settings.cutWidth = 2048;
            settings.cutHeight = 1536;
            if (session_->Start(settings) ==
                zep3d::viewer::MonitoringSession::StartResult::kStarted) {
                // A started stream numbers its frames from the start again.
                const auto now = SteadyClock::now();
                for (BoardFigures& f : figures_) {
                    f.lastFrame = now;
                    f.lastIndex = -1;
                }
                return;
            }
            StopMonitoring();  // closes what the failed start opened
            ClearAllFaults();
            std::this_thread::sleep_for(100ms);
        }
    }

    void StopMonitoring() {
        const auto start = SteadyClock::now();
        (void)session_->Stop();
        longestStop_ = std::max(longestStop_,
                                std::chrono::duration<double>(SteadyClock::now() - start).count());
        givenUp_ += int(session_->TakeGivenUpSlots().size());
        LookForUnreadAnswers();
    }

    // With monitoring stopped nobody waits for an answer: one still queued on a board's command
    // pipe, or a command held to be answered later, would be read by the next command sent as
    // its own answer. (An unplugged board starts afresh when it is plugged back in.)
    void LookForUnreadAnswers() {
        for (int position = 0; position < boards_; ++position) {
            sim::BoardDevice& board = simulator_->GetBoard(unsigned(position));
            const size_t left = board.WithModel([](sim::BoardModel& m) {
                return m.InPipe(zep3d::wire::driver::kCommandIn)->TransferCount() +
                       m.HeldCommands();
            });
            if (left == 0 || !board.Plugged()) continue;
            ++unreadAfterStop_;
            if (firstUnread_.empty())
                firstUnread_ = "board at position " + std::to_string(position) + ": " +
                               board.Describe();
        }
    }

    bool NeedsRestart() const {
        if (!session_->IsRunning() || session_->ErrorRaised() || !session_->RunFlag()) return true;
        // A picture frozen for two seconds: the operator switches monitoring off and on.
        for (int slot = 1; slot <= boards_; ++slot) {
            if (SteadyClock::now() - figures_[slot - 1].lastFrame > 2s) return true;
        }
        return false;
    }

    void Tick() {
        for (int slot = 1; slot <= boards_; ++slot) {
            CFrameData* frame = session_->TakeFrame(slot);
            if (frame == nullptr) continue;
            BoardFigures& f = figures_[slot - 1];
            const size_t length = size_t(frame->FrameLength());
            int64_t first = -1;
            int64_t last = -2;
            if (length >= 16 && frame->Buffer() != nullptr) {
                std::memcpy(&first, frame->Buffer(), 8);
                std::memcpy(&last, frame->Buffer() + length - 8, 8);
            }
            if (first != last) {
                ++f.torn;
            } else if (first <= f.lastIndex) {
                ++f.outOfOrder;
            }
            f.lastIndex = std::max(f.lastIndex, first);
            ++f.frames;
            f.lastFrame = SteadyClock::now();
            session_->GiveBack(*frame);
        }
    }

    void InjectFault() {
        const auto kind =
            Fault(std::uniform_int_distribution<int>(0, int(Fault::kCount) - 1)(random_));
        const unsigned position = std::uniform_int_distribution<unsigned>(0, boards_ - 1)(random_);
        if (cleared_.count(position) != 0) return;  // one lasting fault per board at a time
        constexpr uint32_t kCodes[] = {zep3d::wire::kGetStatus2, zep3d::wire::kMonGetHeader,
                                       zep3d::wire::kMonGetFrame};
        const uint32_t code = kCodes[std::uniform_int_distribution<int>(0, 2)(random_)];
        switch (kind) {
            case Fault::kUnplug:
                simulator_->Unplug(position);
                ClearLater(position, Between(100, 800), Clearing::kPlug);
                break;
            case Fault::kStall:
                simulator_->Stall(position);
                ClearLater(position, Between(100, 3000), Clearing::kRelease);
                break;
            case Fault::kRefuse:
                simulator_->Refuse(position, code, 0x12);
                break;
            case Fault::kEmpty:
                simulator_->EmptyPayload(position, code);
                break;
            case Fault::kZeroHeader:
                simulator_->ZeroHeader(position);
                break;
            case Fault::kShortFrame:
                simulator_->ShortFrame(position, uint32_t(Between(1, 1000).count()));
                break;
            case Fault::kLongFrame:
                simulator_->LongFrame(position, uint32_t(Between(1, 1000).count()));
                break;
            case Fault::kStallFrame:
                simulator_->StallFrame(position);
                ClearLater(position, Between(100, 3000), Clearing::kRelease);
                break;
            case Fault::kCount:
                break;
        }
        ++injected_[size_t(kind)];
    }

    void ClearDueFaults() {
        for (auto it = cleared_.begin(); it != cleared_.end();) {
            if (SteadyClock::now() < it->second.at) {
                ++it;
                continue;
            }
            Clear(it->first, it->second);
            it = cleared_.erase(it);
        }
    }

    void ClearAllFaults() {
        for (const auto& [position, clearing] : cleared_) Clear(position, clearing);
        cleared_.clear();
    }

    // What a board needs when its faults end: a fault on a board that already waits for one
    // adds to it, so an unplugged board that also stalls is still plugged back in.
    struct Clearing {
        enum Need : unsigned { kRelease = 1, kPlug = 2 };
        SteadyClock::time_point at;
        unsigned needs = 0;
    };

    void ClearLater(unsigned position, std::chrono::milliseconds after, Clearing::Need need) {
        Clearing& clearing = cleared_[position];
        clearing.at = std::max(clearing.at, SteadyClock::now() + after);
        clearing.needs |= need;
    }

    void Clear(unsigned position, const Clearing& clearing) {
        if (clearing.needs & Clearing::kRelease) simulator_->Release(position);
        if (clearing.needs & Clearing::kPlug) simulator_->Plug(position);
    }

    int boards_;
    std::mt19937 random_;
    std::unique_ptr<sim::Simulator> simulator_;
    zep3d::viewer::RecordingMessageSink sink_;
    std::array<std::unique_ptr<zep3d::viewer::ChannelController>, kSlotCount> controllers_;
    std::array<zep3d::viewer::ChannelController*, kSlotCount> pointers_{};
    std::unique_ptr<zep3d::viewer::MonitoringSession> session_;
    std::array<BoardFigures, kSlotCount> figures_{};
    std::array<int, size_t(Fault::kCount)> injected_{};
    std::map<unsigned, Clearing> cleared_;
    std::vector<MemorySample> memory_;
    int unreadAfterStop_ = 0;
    std::string firstUnread_;
    int restarts_ = 0;
    int givenUp_ = 0;
    double longestStop_ = 0;
};

int Usage(const char* why) {
    std::fprintf(stderr, "zep-soak: %s\nusage: zep-soak [--seconds S] [--seed N] [--boards 1-4]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    uint32_t seed = 1;
    int boards = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage(("missing value for " + arg).c_str());
        const char* value = argv[++i];
        if (arg == "--seconds") {
            seconds = std::atof(value);
        } else if (arg == "--seed") {
            seed = uint32_t(std::strtoul(value, nullptr, 10));
        } else if (arg == "--boards") {
            boards = std::atoi(value);
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (seconds <= 0 || boards < 1 || boards > kSlotCount) return Usage("value out of range");

    zep3d::test::EnsurePrivateDeviceDirectory(argv, "zep-soak");
    const char* dir = std::getenv("ZEP3D_DEVICE_DIR");
    if (dir == nullptr || *dir == 0) return 1;
    const std::string deviceDir = dir;

    bool ok = true;
    long residentStart = 0;
    long residentEnd = 0;
    int descriptorsStart = 0;
    int descriptorsEnd = 0;
    {
        Soak soak(boards, seed, deviceDir);
        // Start and end are taken with monitoring off, around the whole run.
        soak.WarmUp();
        std::this_thread::sleep_for(300ms);  // the simulator's side closes its connections
        residentStart = ResidentKilobytes();
        descriptorsStart = OpenDescriptors();
        std::printf("soak: %d boards, %.0f s, seed %u\n", boards, seconds, seed);
        std::fflush(stdout);
        soak.Run(std::chrono::duration<double>(seconds));
        std::this_thread::sleep_for(300ms);  // the simulator's side closes its connections
        residentEnd = ResidentKilobytes();
        descriptorsEnd = OpenDescriptors();
        ok = soak.Report();
        const std::vector<MemorySample>& memory = soak.Memory();
        const MemoryVerdict verdict = JudgeMemory(memory);
        std::printf("resident memory through the run (MB):");
        for (size_t k = 0; k <= 8 && !memory.empty(); ++k) {
            std::printf(" %.1f", double(memory[k * (memory.size() - 1) / 8].kilobytes) / 1024);
        }
        if (verdict.judged) {
            std::printf(
                "\nmemory slope over the second half %.1f kB/min (limit %.0f), rise %.0f kB "
                "(noise floor %.0f): %s\n",
                verdict.slopeKbPerMinute, kMaxSlopeKbPerMinute, verdict.riseKb, kNoiseFloorKb,
                verdict.ok ? "flat" : "RISING");
        } else {
            std::printf("\nmemory slope: not judged (a run under a minute)\n");
        }
        ok = ok && verdict.ok;
        std::vector<std::string> missed;
        const bool open = BoardsOpenElsewhere(boards, missed);
        std::printf("every board opens in another process: %s\n", open ? "yes" : "no");
        for (const std::string& line : missed) std::printf("  %s\n", line.c_str());
        if (!missed.empty() || !open) std::printf("%s", soak.DescribeBoards().c_str());
        ok = ok && open;
    }
    std::printf("resident memory %ld kB -> %ld kB, open descriptors %d -> %d\n", residentStart,
                residentEnd, descriptorsStart, descriptorsEnd);
    // Flat: no descriptor left over. Memory is judged by its slope above, not by its end value.
    ok = ok && descriptorsEnd <= descriptorsStart;
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    if (zep3d::test::OwnsDeviceDirectory()) std::filesystem::remove_all(deviceDir);
    return ok ? 0 : 1;
}
