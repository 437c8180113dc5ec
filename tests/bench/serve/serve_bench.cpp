// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3d-serve's figures against the simulator daemon (USB 2.0 timing), one board at a time:
//  - processor time of the server process per board, for each codec, at 640x480 at 30 frames/s
//    and 2048x1536 at 8, with one client (and three for h264), beside the plain launch-line
//    server "( zep3dsrc board=1 ! videoconvert ! x264enc tune=zerolatency
//    speed-preset=ultrafast key-int-max=8 ! rtph264pay name=pay0 pt=96 )" in the same run;
//  - the delay from a frame's arrival at the server (its timestamp, taken when the board
//    reported it ready) to its arrival at a local client, depayloaded: median and 99th
//    percentile, raw and h264 (server and client in this process, paired by RTP timestamp);
//  - the server's resident memory over 200 client connect and disconnect cycles, judged by the
//    slope over the second half.
//  - h264 at 2048x1536 against the plain line alone, in turns (rounds of one window each), so
//    that a machine's changing load weighs on both alike: each pair and the medians.
// Usage: serve_bench [seconds per processor-time window, default 5] [cycles or rounds, default
//                    200] [cpu|delay|memory|h264: one part only]
#include <glib-unix.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/daemon_process.h"
#include "gst/zep3d_src.h"
#include "serve/options.h"
#include "serve/server.h"

namespace {

using namespace std::chrono_literals;
using zep3d::serve::Codec;

// A simulated board: the spec goes to the daemon's --board option, and the name is printed. The
// name is more than a label, though: main looks for "@30" in it to choose how many delays to
// gather. The order in kShapes matters too, as the memory part takes entry 0 and the h264 part
// entry 1.
struct BoardShape {
    const char* name;
    const char* spec;
};
constexpr BoardShape kShapes[] = {
    {"640x480@30", "number=1,size=640x480,fps=30"},
    {"2048x1536@8", "number=1,size=2048x1536,fps=8"},
};
// The factory of RunBaselineServer parses this line. The RTSP server finds the payloader by the
// name pay0, so that name has to stay.
constexpr const char* kBaselineLine =
    "( zep3dsrc board=1 ! videoconvert ! x264enc tune=zerolatency speed-preset=ultrafast "
    "key-int-max=8 ! rtph264pay name=pay0 pt=96 )";

// Adds the user and system time of the whole process, counted in clock ticks, and converts it to
// seconds: 150 + 50 ticks at 100 per second give 2.0. Callers take the difference of two readings.
// A file that cannot be opened gives 0.
double ProcessSeconds(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return 0;
    char text[1024] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = '\0';
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last closing one.
    const char* after = std::strrchr(text, ')');
    if (after == nullptr) return 0;
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state is 3; utime and stime are 14 and 15.
    std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The second field of statm is the resident size in pages; with 4096-byte pages each counts as 4
// KiB. A failed read gives 0.
long ResidentKiB(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/statm";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return 0;
    long size = 0, resident = 0;
    if (std::fscanf(file, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(file);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A server as a child process: started, waited for until it says "ready", stopped with
// SIGTERM.
class ServerProcess {
public:
    // Returns once the child has printed a line that starts with "ready", so a client may connect
    // straight away. There is no time limit on the wait, but a child that exits first ends the
    // whole benchmark.
    explicit ServerProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) std::exit(1);
        pid_ = fork();
        if (pid_ == 0) {
            // The kernel sends SIGTERM to the child when its parent dies, so a server does not
            // outlive an interrupted benchmark. The setting survives the execv.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The child's standard output becomes the pipe, which is where the parent looks for
            // the ready line.
            dup2(out[1], 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when execv fails. _exit leaves without running the exit handlers or flushing
            // the stdio buffers copied from the parent.
            _exit(127);
        }
        // The parent must give up its copy of the write end. Otherwise the pipe would never report
        // its end after the child died, and the loop below would wait forever.
        close(out[1]);
        out_ = fdopen(out[0], "r");
        char line[512];
        while (out_ != nullptr && std::fgets(line, sizeof line, out_) != nullptr) {
            if (std::strncmp(line, "ready", 5) == 0) return;
        }
        std::fprintf(stderr, "the server did not start\n");
        std::exit(1);
    }
    ~ServerProcess() {
        // The wait reaps the child and holds the caller until the server has gone, so the next
        // server does not meet the old one on the same board. The pipe is closed last, so output
        // written during the shutdown does not hit a closed reader.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        if (out_ != nullptr) std::fclose(out_);
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// An RTSP client: rtspsrc over TCP, the depayloader named "depay", a fakesink.
class Client {
public:
    // Starts playing at once and does not wait for the connection; WaitFrames does that. With
    // latency=0 and sync=false neither the jitter buffer nor the sink holds frames back, and
    // buffers are counted as they come out of the depayloader.
    Client(const std::string& address, const char* depayloader) {
        const std::string line = "rtspsrc protocols=tcp latency=0 location=" + address + " ! " +
                                 depayloader + " name=depay ! fakesink sync=false name=out "
                                 "signal-handoffs=true";
        pipeline_ = gst_parse_launch(line.c_str(), nullptr);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
        g_signal_connect(sink, "handoff",
                         G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer self) {
                             auto* client = static_cast<Client*>(self);
                             // The handoff signal comes on a streaming thread while WaitFrames
                             // reads the count from the caller's thread.
                             std::lock_guard lock(client->mutex_);
                             ++client->frames_;
                         }),
                         this);
        gst_object_unref(sink);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~Client() {
        // Going to NULL stops the streaming threads, so no handoff can touch the mutex or the
        // count once the members are destroyed.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    // The result is borrowed: use it while this Client lives and do not unref it.
    GstElement* Depayloader() {
        GstElement* depay = gst_bin_get_by_name(GST_BIN(pipeline_), "depay");
        gst_object_unref(depay);  // the pipeline keeps it
        return depay;
    }
    // Counts from the start of the client, not from this call, so a second call with the same
    // count returns at once. Polls every 5 ms and gives false when the bound runs out.
    bool WaitFrames(long count, std::chrono::seconds bound = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (frames_ >= count) return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

private:
    GstElement* pipeline_ = nullptr;
    std::mutex mutex_;
    long frames_ = 0;
};

const char* Depayloader(Codec codec) {
    switch (codec) {
        case Codec::kH264:
            return "rtph264depay";
        case Codec::kJpeg:
            return "rtpjpegdepay";
        case Codec::kRaw:
            return "rtpvrawdepay";
    }
    return "";
}

// Gives each server of this process its own port by counting up. The start depends on the process
// ID, so that runs side by side tend to differ: for 12345 it is 18554 + 345 * 4 = 19934.
std::string FreePort() {
    static int next = 18554 + static_cast<int>(getpid() % 1000) * 4;
    return std::to_string(next++);
}

// Processor time of a server process per second of one board's streaming to `clients`.
double ServerLoad(std::vector<std::string> args, const std::string& port, Codec codec,
                  int clients, double seconds) {
    // Declared before the clients, so it is destroyed after them and they disconnect from a server
    // that still runs.
    ServerProcess server(std::move(args));
    std::vector<std::unique_ptr<Client>> watching;
    for (int i = 0; i < clients; ++i) {
        watching.push_back(std::make_unique<Client>("rtsp://127.0.0.1:" + port + "/board1",
                                                    Depayloader(codec)));
    }
    // The window opens once three frames have reached each client, which keeps connection and
    // pipeline start-up out of the figure. A failure gives -1, which the table then shows as the
    // load.
    for (auto& client : watching) {
        if (!client->WaitFrames(3)) {
            std::fprintf(stderr, "no frames from the server\n");
            return -1;
        }
    }
    const double before = ProcessSeconds(server.Pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Divides by the time that really passed, as a sleep may overrun. The result is in cores: 1.25
    // s of processor time over a 5 s window is 0.25.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (ProcessSeconds(server.Pid()) - before) / elapsed;
}

// Delay figures of one codec and board, server and client in this process.
struct DelayFigures {
    // Both delays are in milliseconds and stay 0 when no frame could be paired; the count below
    // tells that case apart.
    double median = 0;
    double p99 = 0;
    std::size_t frames = 0;
};

// Shared by the pad probes of the server, those of the client and the polling loop of
// MeasureDelay, which run on different threads; the mutex guards the values that they exchange. An
// arrival time goes from the encoding queue (or straight from the payloader's input) to
// arrivalNow, from there to arrivalByRtp under the packet's timestamp, and the client's output
// turns it into an entry of delaysMs.
struct DelayProbe {
    std::mutex mutex;
    GstClockTime baseTime = 0;
    GstClockTime arrivalNow = GST_CLOCK_TIME_NONE;        // of the frame being payloaded
    // Arrivals of the frames that entered the encoder, in order: the encoder keeps the order
    // and, tuned for no delay, gives one output per input, but its output times may be offset.
    std::deque<GstClockTime> encoding;
    bool encoder = false;
    std::map<uint32_t, GstClockTime> arrivalByRtp;        // server: RTP timestamp → arrival
    uint32_t lastRtp = 0;                                 // client: of the packets depayloaded
    bool haveRtp = false;
    std::vector<double> delaysMs;
};

// The RTP timestamp is what both ends have in common, since it travels inside the packet. On the
// server side it is tied to the arrival of the frame being payloaded; on the client side it is
// remembered for the next depayloaded buffer.
void NoteRtp(DelayProbe& probe, GstBuffer* buffer, bool server) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) return;
    const uint32_t stamp = gst_rtp_buffer_get_timestamp(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    std::lock_guard lock(probe.mutex);
    if (server) {
        // The packets of one frame share a timestamp, so the later ones just store the same
        // arrival again. A frame without a valid arrival is left out.
        if (probe.arrivalNow != GST_CLOCK_TIME_NONE) probe.arrivalByRtp[stamp] = probe.arrivalNow;
        // Frames that the client never takes up would otherwise pile up. The entry with the lowest
        // RTP timestamp goes first.
        if (probe.arrivalByRtp.size() > 4096) probe.arrivalByRtp.erase(probe.arrivalByRtp.begin());
    } else {
        probe.lastRtp = stamp;
        probe.haveRtp = true;
    }
}

GstPadProbeReturn OnRtp(GstPad*, GstPadProbeInfo* info, gpointer data, bool server) {
    auto& probe = *static_cast<DelayProbe*>(data);
    // Packets may be pushed singly or as a list, and the probe type tells which; reading the info
    // as the wrong kind would misread the pointer.
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
            NoteRtp(probe, gst_buffer_list_get(list, i), server);
        }
    } else {
        NoteRtp(probe, GST_PAD_PROBE_INFO_BUFFER(info), server);
    }
    return GST_PAD_PROBE_OK;
}

// Runs the server on a thread of its own and a client in the same process, gathers delays through
// pad probes, and drops the first ten. Both ends share one process so that arrival and receipt can
// be compared without matching the clocks of two processes.
DelayFigures MeasureDelay(Codec codec, std::size_t frames) {
    zep3d::serve::Options options;
    options.port = 0;
    options.codec = codec;
    // Declared before the server and the client, because their probes hold plain pointers to it
    // and it has to outlive them.
    DelayProbe probe;
    zep3d::serve::Server server(options, std::nullopt, {});
    // The hook has to be in place before Start, so that the media built for the client already
    // carries the probes.
    server.SetMediaHook([&probe](GstElement* bin, uint32_t) {
        // A pipeline without an element of this name, as for a codec that is not encoded this way,
        // takes the arrival from the payloader's input instead.
        if (GstElement* encoder = gst_bin_get_by_name(GST_BIN(bin), "encoder")) {
            probe.encoder = true;
            GstPad* in = gst_element_get_static_pad(encoder, "sink");
            gst_pad_add_probe(
                in, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
                    auto& probe = *static_cast<DelayProbe*>(data);
                    GstElement* element = gst_pad_get_parent_element(pad);
                    const GstClockTime base = gst_element_get_base_time(element);
                    gst_object_unref(element);
                    const GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
                    std::lock_guard lock(probe.mutex);
                    // The PTS counts from the pipeline's base time, so adding the two gives a time
                    // on the clock. A buffer without a PTS still adds an entry: the queue needs
                    // one per input, or later outputs would be paired with the wrong frame.
                    probe.encoding.push_back(GST_CLOCK_TIME_IS_VALID(pts) ? base + pts
                                                                           : GST_CLOCK_TIME_NONE);
                    return GST_PAD_PROBE_OK;
                },
                &probe, nullptr);
            gst_object_unref(in);
            gst_object_unref(encoder);
        }
        GstElement* pay = gst_bin_get_by_name(GST_BIN(bin), "pay0");
        GstPad* sink = gst_element_get_static_pad(pay, "sink");
        GstPad* src = gst_element_get_static_pad(pay, "src");
        // Runs before the payloader handles the buffer, so arrivalNow is already set when the
        // packets made from it pass the probe on the source pad.
        gst_pad_add_probe(
            sink, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
                auto& probe = *static_cast<DelayProbe*>(data);
                GstElement* pay = gst_pad_get_parent_element(pad);
                const GstClockTime base = gst_element_get_base_time(pay);
                gst_object_unref(pay);
                const GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
                std::lock_guard lock(probe.mutex);
                if (probe.encoder) {
                    if (probe.encoding.empty()) return GST_PAD_PROBE_OK;
                    // The encoder's output is matched by order, not by its PTS: the first input
                    // still waiting belongs to this output.
                    probe.arrivalNow = probe.encoding.front();
                    probe.encoding.pop_front();
                } else {
                    probe.arrivalNow =
                        GST_CLOCK_TIME_IS_VALID(pts) ? base + pts : GST_CLOCK_TIME_NONE;
                }
                return GST_PAD_PROBE_OK;
            },
            &probe, nullptr);
        // Both probe types are asked for, because a frame that fills several packets may leave as
        // one buffer list.
        gst_pad_add_probe(
            src, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
                return OnRtp(pad, info, data, true);
            },
            &probe, nullptr);
        gst_object_unref(sink);
        gst_object_unref(src);
        gst_object_unref(pay);
    });
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    // Run blocks until Quit, so it gets its own thread while this one waits for the delays.
    std::thread loop([&server] { server.Run(); });
    {
        // The inner scope ends the client before the server is told to quit, so the client's
        // probes have stopped by then.
        Client client(server.Address(1), Depayloader(codec));
        GstElement* depay = client.Depayloader();
        GstPad* sink = gst_element_get_static_pad(depay, "sink");
        GstPad* src = gst_element_get_static_pad(depay, "src");
        // Sees the packets on their way in. The depayloaded buffer leaves while a packet is being
        // handled, so lastRtp then holds the timestamp of that packet.
        gst_pad_add_probe(
            sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
                return OnRtp(pad, info, data, false);
            },
            &probe, nullptr);
        gst_pad_add_probe(
            src, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            [](GstPad*, GstPadProbeInfo*, gpointer data) {
                auto& probe = *static_cast<DelayProbe*>(data);
                // The subtraction below has a meaning only if the server's base time and PTS are
                // on this same clock.
                GstClock* clock = gst_system_clock_obtain();
                const GstClockTime now = gst_clock_get_time(clock);
                gst_object_unref(clock);
                std::lock_guard lock(probe.mutex);
                if (!probe.haveRtp) return GST_PAD_PROBE_OK;
                const auto found = probe.arrivalByRtp.find(probe.lastRtp);
                // Set this variable to see why frames are not paired: it prints the client's
                // timestamp beside the size and the first key of the server's map.
                if (std::getenv("SERVE_BENCH_DEBUG") != nullptr) {
                    std::fprintf(stderr, "client rtp %u, server has %zu, first %u, found %d\n",
                                 probe.lastRtp, probe.arrivalByRtp.size(),
                                 probe.arrivalByRtp.empty() ? 0 : probe.arrivalByRtp.begin()->first,
                                 found != probe.arrivalByRtp.end());
                }
                // An arrival later than now has to be skipped, because the times are unsigned and
                // the difference would wrap to a huge delay. Otherwise nanoseconds become
                // milliseconds: 12,500,000 gives 12.5.
                if (found == probe.arrivalByRtp.end() || found->second > now) return GST_PAD_PROBE_OK;
                probe.delaysMs.push_back(static_cast<double>(now - found->second) / 1e6);
                probe.arrivalByRtp.erase(found);  // a frame counts once
                return GST_PAD_PROBE_OK;
            },
            &probe, nullptr);
        gst_object_unref(sink);
        gst_object_unref(src);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        for (;;) {
            {
                std::lock_guard lock(probe.mutex);
                // Ten more than asked for, since the first ten are thrown away below: a request
                // for 300 waits for 310. After the 120 s deadline the figures are made from
                // whatever has come in.
                if (probe.delaysMs.size() >= frames + 10) break;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(20ms);
        }
    }
    // Quit makes Run return, the join waits for that, and Shutdown follows when the loop no longer
    // runs.
    server.Quit();
    loop.join();
    server.Shutdown();
    std::vector<double> delays;
    {
        std::lock_guard lock(probe.mutex);
        delays = probe.delaysMs;
    }
    // The first delays include the start of the pipelines. With ten or fewer there would be
    // nothing left, so they are all kept.
    if (delays.size() > 10) delays.erase(delays.begin(), delays.begin() + 10);  // the start-up
    DelayFigures figures;
    figures.frames = delays.size();
    if (delays.empty()) return figures;
    std::sort(delays.begin(), delays.end());
    // With 300 sorted delays these are the entries at index 150 and 297; an even count takes the
    // upper of the two middle ones.
    figures.median = delays[delays.size() / 2];
    figures.p99 = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    return figures;
}

// The plain launch-line server, as GStreamer's example server runs it.
int RunBaselineServer(const char* port) {
    gst_init(nullptr, nullptr);
    // Registers the source element inside this process, so that the launch line finds it by name
    // without an installed plugin. It has to happen before a client makes the factory parse the
    // line.
    gst_element_register(nullptr, "zep3dsrc", GST_RANK_NONE, ZEP3D_TYPE_SRC);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_service(server, port);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, kBaselineLine);
    // Shared media lets several clients watch one pipeline, so the board is not opened a second
    // time for another client.
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    gst_rtsp_mount_points_add_factory(mounts, "/board1", factory);
    g_object_unref(mounts);
    gst_rtsp_server_attach(server, nullptr);
    // SIGTERM closes the board (a board left open in a killed process stays marked open for
    // the processes still attached to the library's table, such as this benchmark).
    g_unix_signal_add(
        SIGTERM,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop);
    // Printed after the attach, as the parent connects its clients as soon as it reads this word.
    std::printf("ready\n");
    // Standard output is a pipe here and so is fully buffered; without the flush the parent would
    // go on waiting for the ready line.
    std::fflush(stdout);
    g_main_loop_run(loop);
    // After the loop has quit, the clients are removed first and then the sessions, so that
    // nothing keeps the media and its board in use.
    gst_rtsp_server_client_filter(
        server, [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; },
        nullptr);
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server);
    GList* removed = gst_rtsp_session_pool_filter(
        pool, [](GstRTSPSessionPool*, GstRTSPSession*, gpointer) { return GST_RTSP_FILTER_REMOVE; },
        nullptr);
    g_list_free_full(removed, g_object_unref);
    g_object_unref(pool);
    // The removal leaves work for the main context, and the loop that used to run it has ended.
    // This runs pending events without blocking, in 100 rounds with 10 ms between them, so for
    // about one second.
    for (int i = 0; i < 100; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(10000);
    }
    g_object_unref(server);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark starts itself with this argument to get the plain server as a separate
    // process, so that its processor time can be read alone. The child inherits ZEP3D_DEVICE_DIR,
    // which is why this check can come first.
    if (argc >= 3 && std::strcmp(argv[1], "--baseline-server") == 0) {
        return RunBaselineServer(argv[2]);
    }
    // The library builds read the device directory when they load: run again with ours.
    if (std::getenv("ZEP3D_DEVICE_DIR") == nullptr) {
        char folder[] = "/tmp/serve-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) return 1;
        setenv("ZEP3D_DEVICE_DIR", folder, 1);
        // On success this does not return: the program begins again with the same arguments, finds
        // the variable set and goes on below. The server processes started later inherit the
        // variable as well.
        execv("/proc/self/exe", argv);
        return 1;
    }
    const std::string dir = std::getenv("ZEP3D_DEVICE_DIR");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    // The second argument serves two parts: connection cycles for memory and rounds for h264.
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 200;
    // The value h264 is accepted too. That part runs just when it is named and is not included in
    // a full run.
    const std::string only = argc > 3 ? argv[3] : "";  // cpu, delay or memory: that part alone
    gst_init(nullptr, nullptr);

    if (only.empty() || only == "cpu") {
    std::printf("Processor time of the server process per board (cores), one client unless "
                "said (x3: three), %.0f s each:\n", seconds);
    std::printf("  %-12s %-26s %8s\n", "board", "server", "cores");
    for (const BoardShape& shape : kShapes) {
        // One simulator serves all rows of a shape and ends with the loop body, so the next shape
        // starts with a fresh board in the same device directory.
        zep3d::bench::DaemonProcess daemon(DAEMON_PATH, {"--device-dir", dir, "--board", shape.spec});
        // A null bitrate leaves the --bitrate option out, so the server runs at its own default.
        struct Row {
            const char* name;
            Codec codec;
            bool baseline;
            int clients;
            const char* bitrate;
        };
        const Row rows[] = {
            // The plain line leaves x264 at its own 2048 kbit/s.
            {"zep3d-serve h264 2048k", Codec::kH264, false, 1, "2048"},
            {"zep3d-serve h264 4000k", Codec::kH264, false, 1, nullptr},
            {"zep3d-serve h264 4000k x3", Codec::kH264, false, 3, nullptr},
            {"zep3d-serve jpeg", Codec::kJpeg, false, 1, nullptr},
            {"zep3d-serve raw", Codec::kRaw, false, 1, nullptr},
            {"plain launch line (h264)", Codec::kH264, true, 1, nullptr},
        };
        for (const Row& row : rows) {
            const std::string port = FreePort();
            std::vector<std::string> args;
            if (row.baseline) {
                // In the child, /proc/self/exe is still this program, so the plain server needs no
                // separate binary or path.
                args = {"/proc/self/exe", "--baseline-server", port};
            } else {
                args = {SERVE_PATH, "--port", port, "--codec", zep3d::serve::CodecName(row.codec)};
                if (row.bitrate != nullptr) {
                    args.push_back("--bitrate");
                    args.push_back(row.bitrate);
                }
            }
            const double load = ServerLoad(args, port, row.codec, row.clients, seconds);
            std::printf("  %-12s %-26s %8.3f\n", shape.name, row.name, load);
            std::fflush(stdout);
        }
    }

    }

    if (only == "h264") {
    // Without the second argument there are 5 rounds, not the 200 that the cycles default to. At
    // least one round is forced, because the median below cannot be taken from an empty list.
    const int rounds = argc > 2 ? std::max(1, cycles) : 5;
    const BoardShape& shape = kShapes[1];
    std::printf("h264 at %s, zep3d-serve at the plain line's 2048 kbit/s, in turns, %.0f s "
                "each (cores):\n", shape.name, seconds);
    zep3d::bench::DaemonProcess daemon(DAEMON_PATH, {"--device-dir", dir, "--board", shape.spec});
    std::vector<double> served;
    std::vector<double> plain;
    for (int round = 0; round < rounds; ++round) {
        // Each server gets a new port, so a starting server does not have to bind the one that was
        // just given up.
        std::string port = FreePort();
        served.push_back(ServerLoad({SERVE_PATH, "--port", port, "--bitrate", "2048"}, port,
                                    Codec::kH264, 1, seconds));
        port = FreePort();
        plain.push_back(
            ServerLoad({"/proc/self/exe", "--baseline-server", port}, port, Codec::kH264, 1, seconds));
        std::printf("  round %d: zep3d-serve %.3f, plain line %.3f\n", round + 1, served.back(),
                    plain.back());
        std::fflush(stdout);
    }
    // Takes its argument by value, so sorting leaves the order of the rounds untouched. An even
    // count gives the mean of the middle two: 0.2 and 0.4 give 0.3.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    // A ratio below 1 means that zep3d-serve used less processor time than the plain line.
    std::printf("  median: zep3d-serve %.3f, plain line %.3f, ratio %.2f\n", median(served),
                median(plain), median(served) / median(plain));
    }

    if (only.empty() || only == "delay") {
    std::printf("\nDelay from a frame's arrival at the server to the local client, depayloaded:\n");
    std::printf("  %-12s %-6s %10s %10s %8s\n", "board", "codec", "median ms", "p99 ms", "frames");
    for (const BoardShape& shape : kShapes) {
        zep3d::bench::DaemonProcess daemon(DAEMON_PATH, {"--device-dir", dir, "--board", shape.spec});
        for (const Codec codec : {Codec::kRaw, Codec::kH264}) {
            // Keeps both shapes to a similar length: 300 frames at 30 per second take about 10 s
            // and 100 at 8 per second about 12.5 s, well inside the deadline of MeasureDelay.
            const std::size_t frames = std::strstr(shape.name, "@30") != nullptr ? 300 : 100;
            const DelayFigures figures = MeasureDelay(codec, frames);
            std::printf("  %-12s %-6s %10.1f %10.1f %8zu\n", shape.name,
                        zep3d::serve::CodecName(codec), figures.median, figures.p99,
                        figures.frames);
            std::fflush(stdout);
        }
    }

    }

    if (only.empty() || only == "memory") {
    std::printf("\nResident memory of the server over %d connect/disconnect cycles (h264, "
                "640x480@30):\n", cycles);
    {
        zep3d::bench::DaemonProcess daemon(DAEMON_PATH, {"--device-dir", dir, "--board", kShapes[0].spec});
        const std::string port = FreePort();
        // One server lives through all cycles, so memory that a connection leaves behind adds up
        // in its resident size.
        ServerProcess server({SERVE_PATH, "--port", port});
        std::vector<long> resident;
        for (int i = 0; i < cycles; ++i) {
            {
                // The client lives just for this block: it connects, waits for one frame, and
                // disconnects at the brace. A cycle without a frame is reported but still
                // measured.
                Client client("rtsp://127.0.0.1:" + port + "/board1", "rtph264depay");
                if (!client.WaitFrames(1)) std::fprintf(stderr, "cycle %d: no frame\n", i);
            }
            // Gives the server a moment to let go of the client before its memory is read.
            std::this_thread::sleep_for(50ms);
            resident.push_back(ResidentKiB(server.Pid()));
        }
        // Least-squares slope over the second half.
        const std::size_t from = resident.size() / 2;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = static_cast<double>(resident.size() - from);
        for (std::size_t i = from; i < resident.size(); ++i) {
            const double x = static_cast<double>(i);
            const double y = static_cast<double>(resident[i]);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        // For x = 2, 3 and y = 1000, 1010 this is (2 * 5030 - 5 * 2010) / (2 * 13 - 25) = 10 KiB
        // per cycle. A single point has no slope and would divide by zero, so it counts as 0.
        const double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
        std::printf("  after cycle 1: %ld KiB, at the half: %ld KiB, at the end: %ld KiB\n",
                    resident.front(), resident[from], resident.back());
        // Below 4 KiB per cycle, which is 400 KiB over 100 cycles, the memory is called flat. The
        // verdict is just printed; the exit status stays 0 either way.
        std::printf("  slope over the second half: %.2f KiB per cycle (%s)\n", slope,
                    slope < 4.0 ? "flat" : "GROWING");
    }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
