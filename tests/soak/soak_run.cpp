// A soak run: four simulated boards streaming through the viewer's monitoring session while a
// seeded random schedule injects every fault the simulator has, and an operator restarts
// monitoring after each error or frozen picture. At the end it prints, and checks: frames whole
// and in order per board, faults injected, restarts, the longest stop, resident memory and open
// file descriptors at the start and the end, and that every board opens in another process.
//   zep-soak [--seconds S] [--seed N] [--boards B]
// Exit status 0 when every check holds, 1 otherwise, 2 on bad usage.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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

// Why board `number` (at position number - 1) was not listed: its open and status query made
// directly, so that a failure names the step and the result.
void DescribeMissingBoard(zep3d::client::LibraryPool& pool, int number) {
    const zep3d::client::Library* library = pool.Take();
    if (library == nullptr || library->Init() == nullptr) return;
    library->DeviceSelect((uint32_t(number) << 16) | uint32_t(number - 1));
    const uint32_t opened = library->Open(ZEP3D_MODE_1);
    ZEP3D_STATUS status{};
    const uint32_t queried = opened == ZEP3D_OK ? library->GetStatus(&status) : opened;
    if (opened == ZEP3D_OK) (void)library->Close(ZEP3D_MODE_1);
    library->DeviceRelease();
    library->End();
    pool.Give(*library);
    std::fprintf(stderr, "board %d not listed: open: %s, status query: %s (board number %u)\n",
                 number, zep3d::client::Describe(opened).c_str(),
                 zep3d::client::Describe(queried).c_str(), status.BoardNo);
}

// In a process of its own: every board opens (no open mark was left behind). "In use" is the
// fault looked for and fails at once. A board not listed is described on the error output (the
// step that failed, and how) and asked for up to twice more.
int CheckBoardsOpen(int boards) {
    zep3d::client::LibraryPool& pool = zep3d::client::LibraryPool::AllSlots();
    for (int number = 1; number <= boards; ++number) {
        uint32_t result = 0;
        std::unique_ptr<zep3d::client::Board> board;
        for (int tries = 0; tries < 3 && !board; ++tries) {
            board = zep3d::client::Board::Open(pool, {.boardNumber = uint32_t(number)}, result);
            if (board || result != ZEP3D_ERR_NO_DEVICE) break;
            DescribeMissingBoard(pool, number);
        }
        if (!board) {
            std::fprintf(stderr, "board %d does not open: %s\n", number,
                         zep3d::client::Describe(result).c_str());
            return 1;
        }
    }
    return 0;
}

bool BoardsOpenElsewhere(const char* self, int boards) {
    const pid_t child = fork();
    if (child == 0) {
        const std::string count = std::to_string(boards);
        execl("/proc/self/exe", self, "--check-open", count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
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
        options.timing = sim::TransferTiming::Usb2;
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
        const auto end = SteadyClock::now() + length;
        auto nextFault = SteadyClock::now() + Between(200, 1500);
        StartMonitoring();
        while (SteadyClock::now() < end) {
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
        return ok && givenUp_ == 0;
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
    if (argc == 3 && std::strcmp(argv[1], "--check-open") == 0) {
        return CheckBoardsOpen(std::atoi(argv[2]));
    }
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
        const bool open = BoardsOpenElsewhere(argv[0], boards);
        std::printf("every board opens in another process: %s\n", open ? "yes" : "no");
        ok = ok && open;
    }
    std::printf("resident memory %ld kB -> %ld kB, open descriptors %d -> %d\n", residentStart,
                residentEnd, descriptorsStart, descriptorsEnd);
    // Flat: no descriptor left over, memory within what the allocator may keep.
    ok = ok && descriptorsEnd <= descriptorsStart && residentEnd <= residentStart + 32 * 1024;
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    if (zep3d::test::OwnsDeviceDirectory()) std::filesystem::remove_all(deviceDir);
    return ok ? 0 : 1;
}
