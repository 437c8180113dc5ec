// SPDX-License-Identifier: LGPL-2.1-or-later
// Figures of the library against the simulator daemon: GetStatus2 round trips per second,
// MonGetFrame throughput beside a plain read of the same bytes over a UNIX stream socket, and
// frames per second for one and for four boards at once (four builds, four threads).
//   devlib_daemon_bench [seconds per figure, default 3]
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#define ZEP3D_ALL_SLOTS
#include "tests/bench/daemon_process.h"
#include "tests/support/private_device_directory.h"
#include "wire/board_protocol.h"
#include "wire/driver_codes.h"
#include "wire/socket_wire.h"
#include "zep3d.h"

namespace {

using Clock = std::chrono::steady_clock;

// The calls of one numbered build of the library, held as pointers so that the same measuring code
// can run against each of the four builds.
struct Slot {
    void* (*init)();
    uint32_t (*enumDevice)(uint32_t, uint32_t*, uint32_t*);
    uint32_t (*select)(uint32_t);
    uint32_t (*open)(uint32_t);
    uint32_t (*close)(uint32_t);
    uint32_t (*getStatus2)(uint32_t*);
    uint32_t (*monStart)(const ZEP3D_MON_PARAM*);
    uint32_t (*monStop)();
    uint32_t (*header)(ZEP3D_FRAME_HEADER*);
    uint32_t (*frame)(void*, uint32_t, uint32_t*);
};
// The values are matched to the members of Slot by position. DeviceSelect, Open and Close have the
// same signature, so swapping them would still compile; change the order here and in Slot
// together. SLOT(2) begins with ZEP3D2_Init.
#define SLOT(n)                                                                               \
    Slot {                                                                                    \
        ZEP3D##n##_Init, ZEP3D##n##_EnumDevice, ZEP3D##n##_DeviceSelect, ZEP3D##n##_Open,     \
            ZEP3D##n##_Close, ZEP3D##n##_GetStatus2, ZEP3D##n##_MonStart, ZEP3D##n##_MonStop, \
            ZEP3D##n##_MonGetHeader, ZEP3D##n##_MonGetFrame                                   \
    }
// Index n - 1 holds the build for board number n, as the loop that opens the boards relies on.
const Slot kSlots[4] = {SLOT(1), SLOT(2), SLOT(3), SLOT(4)};

// The daemon with `boards` boards at memory speed: the figures are the library's own cost, not
// the bus's.
struct Daemon : zep3d::bench::DaemonProcess {
    Daemon(const std::string& dir, const std::vector<std::string>& boards)
        : DaemonProcess(DAEMON_PATH, Arguments(dir, boards)) {}
    // Static because it runs before the base class is constructed. Two boards a and b give
    // --device-dir, the folder, --timing none, --board a, --board b.
    static std::vector<std::string> Arguments(const std::string& dir,
                                              const std::vector<std::string>& boards) {
        std::vector<std::string> args = {"--device-dir", dir, "--timing", "none"};
        for (const auto& b : boards) args.insert(args.end(), {"--board", b});
        return args;
    }
};

// Opens the board whose number's low bits equal the slot, as the viewer does.
bool OpenBoard(const Slot& s, uint32_t slot) {
    s.init();
    uint32_t count = 0, ids[8] = {};
    if (s.enumDevice(1, &count, ids) != ZEP3D_OK) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Bits 16 to 18 of the id carry the number: 0x00030000 gives 3. The slot passed in is
        // therefore 1 to 4, not an index into kSlots.
        if (((ids[i] >> 16) & 7) == slot) {
            s.select(ids[i]);
            // The first match decides; if it does not open, no further board is tried.
            return s.open(1) == ZEP3D_OK;
        }
    }
    return false;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double StatusRate(const Slot& s, double duration) {
    uint32_t state = 0;
    uint64_t calls = 0;
    auto start = Clock::now();
    while (Seconds(start) < duration) {
        // A hundred calls per look at the clock keep the clock's own cost out of the figure.
        for (int i = 0; i < 100; ++i) s.getStatus2(&state);
        calls += 100;
    }
    // Divides by the time really spent, since the last batch can run past the requested duration.
    return calls / Seconds(start);
}

// The result of one StreamFrames run. Its figures stay 0 when monitoring cannot be started.
struct StreamFigures {
    double framesPerSecond = 0;
    double bytesPerSecond = 0;       // over the whole loop: polls, headers and frames
    double frameBytesPerSecond = 0;  // over the MonGetFrame calls alone
    uint64_t incomplete = 0;         // frames that arrived short
};

// Fetches frames for `duration` as the viewer's worker does.
StreamFigures StreamFrames(const Slot& s, double duration) {
    ZEP3D_MON_PARAM window{0, 0, 2048, 1536};
    StreamFigures f;
    if (s.monStart(&window) != ZEP3D_OK) return f;
    std::vector<uint8_t> buffer(2048 * 1536 * 2);
    uint64_t frames = 0, bytes = 0;
    double inFrame = 0;
    auto start = Clock::now();
    while (Seconds(start) < duration) {
        uint32_t state = 0;
        if (s.getStatus2(&state) != ZEP3D_OK) break;
        // Only state 2 means that a frame is waiting. Any other state polls again at once, without
        // sleeping, and that time counts towards the whole loop only.
        if (state != 2) continue;
        ZEP3D_FRAME_HEADER header{};
        if (s.header(&header) != ZEP3D_OK) break;
        // Rounds the request up to a multiple of 64: a 100x3 frame has 600 bytes and asks for 640,
        // while 2048x1536 gives 6291456, already a multiple.
        uint32_t size = (header.MonSizeW * header.MonSizeH * 2 + 63) / 64 * 64;
        // The buffer only grows, and does so before the fetch is timed, so allocation stays out of
        // frameBytesPerSecond.
        if (size > buffer.size()) buffer.resize(size);
        uint32_t got = 0;
        auto before = Clock::now();
        if (s.frame(buffer.data(), size, &got) != ZEP3D_OK) break;
        inFrame += Seconds(before);
        ++frames;
        bytes += got;
        // Compared with the exact size of the picture, not with the rounded size that was
        // requested.
        if (got != header.MonSizeW * header.MonSizeH * 2) ++f.incomplete;
    }
    double elapsed = Seconds(start);
    // A failed call above only breaks the loop, so monitoring is stopped on that way out too.
    s.monStop();
    f.framesPerSecond = frames / elapsed;
    f.bytesPerSecond = bytes / elapsed;
    // Without a single fetched frame inFrame is 0, and the guard avoids dividing by it.
    f.frameBytesPerSecond = inFrame > 0 ? bytes / inFrame : 0;
    return f;
}

// The same bytes over a plain UNIX stream socket: a writer thread sends frames, we read them
// into one buffer in 1 MiB reads.
double PlainSocketRate(double duration) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    const size_t frame = 2048 * 1536 * 2;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<uint8_t> bytes(frame, 0x80);
        while (!stop) {
            size_t sent = 0;
            while (sent < frame) {
                // send may take only part of the frame, hence the loop around it. MSG_NOSIGNAL
                // turns a closed peer into an error return; the default SIGPIPE would end the
                // whole benchmark.
                ssize_t n = send(fds[0], bytes.data() + sent, frame - sent, MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += size_t(n);
            }
        }
    });
    std::vector<uint8_t> buffer(frame);
    uint64_t bytes = 0;
    auto start = Clock::now();
    while (Seconds(start) < duration) {
        size_t got = 0;
        while (got < frame) {
            ssize_t n =
                recv(fds[1], buffer.data() + got, std::min<size_t>(frame - got, 1 << 20), 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes += got;
    }
    // Taken before the shutdown, so stopping the writer does not lower the rate.
    double rate = bytes / Seconds(start);
    stop = true;
    // The writer may be blocked in send on a full socket, where it cannot see stop. Shutting down
    // this end makes that send fail, and without it join could wait forever. The writer's own
    // descriptor is closed only after the join.
    shutdown(fds[1], SHUT_RDWR);
    writer.join();
    close(fds[0]);
    close(fds[1]);
    return rate;
}

// The daemon's socket protocol spoken directly, without the library: one request and one answer
// per exchange, payloads read straight into the caller's buffer.
class RawBoard {
public:
    explicit RawBoard(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::fprintf(stderr, "cannot connect to %s\n", path.c_str());
            std::exit(1);
        }
    }
    ~RawBoard() { close(fd_); }

    // Sends a command block of `words` (code first) and reads its answer into `answer`.
    void Command(std::initializer_list<uint32_t> words, uint8_t* answer, uint32_t answerLength) {
        // Layout of the block: code at 0, the argument byte count at 12, arguments from 64 on,
        // big-endian. kMonStart with four arguments stores 16 at offset 12, puts them at 64, 68,
        // 72 and 76, and sends 128 bytes. There is room for 16 arguments.
        uint8_t block[128] = {};
        uint32_t i = 0, code = *words.begin();
        zep3d::wire::StoreBe32(block, code);
        zep3d::wire::StoreBe32(block + 8, 1);
        zep3d::wire::StoreBe32(block + 12, uint32_t(4 * (words.size() - 1)));
        // The code itself is skipped. i has already been raised when the offset is worked out, so
        // the first argument has i = 2 and lands at 64.
        for (uint32_t w : words)
            if (i++ > 0) zep3d::wire::StoreBe32(block + 64 + 4 * (i - 2), w);
        // A code without arguments goes out as the first 64 bytes alone. The command is written on
        // pipe 0 and its answer read on pipe 1, in that order.
        Exchange(zep3d::wire::driver::kBulkWrite, 0, block, words.size() > 1 ? 128 : 64);
        Exchange(zep3d::wire::driver::kBulkRead, 1, answer, answerLength);
    }
    // One exchange; returns the bytes moved.
    uint32_t Exchange(uint32_t code, uint32_t pipe, uint8_t* buffer, uint32_t length) {
        using namespace zep3d::wire;
        uint8_t request[kRequestHeaderSize + 4];
        // The fields of the request are little-endian, unlike those of the command block it may
        // carry.
        zep3d::wire::StoreLe32(request, kRequestMagic);
        zep3d::wire::StoreLe32(request + 4, code);
        zep3d::wire::StoreLe32(request + 8, 4);
        zep3d::wire::StoreLe32(request + 12, length);
        zep3d::wire::StoreLe32(request + 16, pipe);
        bool toDevice = zep3d::wire::driver::SendsOutputToDevice(code);
        // For a read the second piece is empty, so one sendmsg call serves both directions; length
        // still tells the daemon how much is wanted.
        iovec iov[2] = {{request, sizeof request}, {buffer, toDevice ? length : 0}};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = 2;
        if (sendmsg(fd_, &msg, MSG_NOSIGNAL) != ssize_t(sizeof request + iov[1].iov_len))
            std::exit(1);
        uint8_t answer[kAnswerHeaderSize];
        Receive(answer, sizeof answer);
        uint32_t payload = zep3d::wire::LoadLe32(answer + 16);
        // The payload has to be read to its end, or its remaining bytes would be taken for the
        // next answer's header.
        Receive(buffer, payload);
        return zep3d::wire::LoadLe32(answer + 12);
    }

private:
    // A stream socket may deliver fewer bytes than asked for, so this repeats until n are there.
    // With n = 0 it returns at once, which suits answers without a payload.
    void Receive(uint8_t* p, size_t n) {
        while (n > 0) {
            ssize_t got = recv(fd_, p, n, 0);
            // 0 means that the daemon closed the connection; neither that nor an error leaves
            // anything to measure.
            if (got <= 0) std::exit(1);
            p += got;
            n -= size_t(got);
        }
    }
    int fd_;
};

// Frames fetched from the daemon without the library; bytes per second over the frame fetch
// alone (command, answer, data chunks), as the library's figure is taken.
double RawFrameRate(const std::string& entry, double duration) {
    RawBoard board(entry);
    uint8_t answer[128];
    board.Command({zep3d::wire::kMonStart, 0, 0, 2048, 1536}, answer, 64);
    std::vector<uint8_t> frame(2048 * 1536 * 2);
    const uint32_t chunk = 1u << 20;
    double inFrame = 0;
    uint64_t bytes = 0;
    auto start = Clock::now();
    while (Seconds(start) < duration) {
        board.Command({zep3d::wire::kGetStatus2}, answer, 128);
        // The state word follows the first 64 bytes of the answer.
        if (zep3d::wire::LoadBe32(answer + 64) != 2) continue;
        // The frame buffer serves as scratch space for the header, which the frame then
        // overwrites. Like the poll, this exchange lies outside the timed part.
        board.Command({zep3d::wire::kMonGetHeader}, frame.data(), 576);
        auto before = Clock::now();
        board.Command({zep3d::wire::kMonGetFrame}, answer, 64);
        // 6291456 bytes take six reads of 1 MiB, each placed behind the last; a read that brings
        // less than asked ends the frame.
        for (uint32_t at = 0; at < frame.size();) {
            uint32_t n = std::min<uint32_t>(chunk, uint32_t(frame.size()) - at);
            uint32_t got = board.Exchange(zep3d::wire::driver::kBulkRead, 3, frame.data() + at, n);
            at += got;
            if (got < n) break;
        }
        inFrame += Seconds(before);
        bytes += frame.size();
    }
    // Sent while the socket is still open, as the board object closes it on return.
    board.Command({zep3d::wire::kMonStop}, answer, 64);
    return bytes / inFrame;
}

// Takes a copy, so the caller's list keeps its order. Five values give index 2, the middle one;
// the list must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string FirstEntry(const std::string& classDir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(classDir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so sorting makes the choice the same on each run.
    std::sort(names.begin(), names.end());
    return names.empty() ? "" : names.front();
}

}  // namespace

int main(int argc, char** argv) {
    zep3d::test::EnsurePrivateDeviceDirectory(argv, "zep3d-bench");
    // A run measures for about four times this: once for the status calls, 0.4 in each of five
    // rounds, and once for the four boards. The default of 3 gives some 12 seconds.
    double duration = argc > 1 ? std::atof(argv[1]) : 3.0;
    const char* deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
    if (deviceDir == nullptr || *deviceDir == 0) return 1;
    const std::string dir = deviceDir;
    {
        const char* spec = "size=2048x1536,fps=1000";
        // The numbers 1 to 4 are the ones OpenBoard looks for in the device ids.
        Daemon daemon(dir, {std::string("number=1,") + spec, std::string("number=2,") + spec,
                            std::string("number=3,") + spec, std::string("number=4,") + spec});
        for (uint32_t n = 1; n <= 4; ++n) {
            if (!OpenBoard(kSlots[n - 1], n)) {
                std::fprintf(stderr, "cannot open board %u\n", n);
                return 1;
            }
        }
        std::printf("GetStatus2 round trips through the daemon: %.0f calls/s\n",
                    StatusRate(kSlots[0], duration));
        // Library and plain read alternate in short rounds, so both see the same machine; the
        // medians are reported.
        const std::string entry = dir + "/" + zep3d::wire::driver::kPrimaryClassGuid + "/" +
                                  FirstEntry(dir + "/" + zep3d::wire::driver::kPrimaryClassGuid);
        std::vector<double> plainRates, rawRates, frameRates, ratios, rawRatios;
        StreamFigures one;
        for (int round = 0; round < 5; ++round) {
            plainRates.push_back(PlainSocketRate(duration / 10));
            rawRates.push_back(RawFrameRate(entry, duration / 10));
            one = StreamFrames(kSlots[0], duration / 5);
            frameRates.push_back(one.frameBytesPerSecond);
            // Each ratio pairs figures from the same round, so a machine that slows down between
            // rounds affects both sides. Dividing the medians could mix different rounds.
            ratios.push_back(frameRates.back() / plainRates.back());
            rawRatios.push_back(frameRates.back() / rawRates.back());
        }
        std::printf("(medians of 5 alternating rounds)\n");
        std::printf(
            "plain read of 2048x1536x2-byte frames streamed over a UNIX socket: %.0f MB/s\n",
            Median(plainRates) / 1e6);
        std::printf(
            "plain reads of the same frames from the daemon, its protocol without the "
            "library: %.0f MB/s\n",
            Median(rawRates) / 1e6);
        std::printf("MonGetFrame 2048x1536 UYVY through the library: %.0f MB/s\n",
                    Median(frameRates) / 1e6);
        std::printf("library / streamed socket: %.2f; library / plain daemon reads: %.2f\n",
                    Median(ratios), Median(rawRatios));
        // These figures come from the last round only, as one is overwritten each time; they are
        // not medians.
        std::printf(
            "one board, whole loop (poll, header, frame): %.1f frames/s, %.0f MB/s, "
            "%llu short frames\n",
            one.framesPerSecond, one.bytesPerSecond / 1e6, (unsigned long long)one.incomplete);
        std::vector<std::thread> threads;
        // Sized before the threads start, so the elements stay in place. Each thread writes only
        // its own element and uses its own build, and the results are read after the joins.
        std::vector<StreamFigures> results(4);
        for (uint32_t n = 0; n < 4; ++n)
            threads.emplace_back([&, n] { results[n] = StreamFrames(kSlots[n], duration); });
        for (auto& t : threads) t.join();
        double total = 0, totalRate = 0;
        for (uint32_t n = 0; n < 4; ++n) {
            std::printf("four boards at once, slot %u: %.1f frames/s, %llu short frames\n", n + 1,
                        results[n].framesPerSecond, (unsigned long long)results[n].incomplete);
            // The total adds up rates that each thread worked out over its own elapsed time.
            total += results[n].framesPerSecond;
            totalRate += results[n].bytesPerSecond;
        }
        std::printf("four boards at once: %.1f frames/s in all, %.0f MB/s\n", total,
                    totalRate / 1e6);
        // The boards are closed while the daemon still runs; the end of this block stops it.
        for (uint32_t n = 0; n < 4; ++n) kSlots[n].close(1);
    }
    // The daemon is gone by now, and the folder is deleted only if it belongs to this run, not
    // when it was supplied from outside.
    if (zep3d::test::OwnsDeviceDirectory()) std::filesystem::remove_all(dir);
    return 0;
}
