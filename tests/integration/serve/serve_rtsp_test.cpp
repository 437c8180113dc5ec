// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3d-serve with boards of the in-process simulator and rtspsrc pipelines as clients: clients
// joining, leaving and coming back, boards unplugged, plugged back and stalling, one client or
// several; logins refused and accepted; the codecs' formats; and the refusals of the command
// line.
#include <gio/gio.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boardsim/simulator.h"
#include "client/board.h"
#include "serve/access_rules.h"
#include "serve/options.h"
#include "serve/password_file.h"
#include "serve/server.h"
#include "tests/integration/serve/running_server.h"

namespace zep3d::serve::test {
namespace {

namespace sim = zep3d::boardsim;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bounds of the waits; generous, a busy machine must not fail a test.
constexpr auto kFrameBound = 20s;
// The server's --timeout in these tests, and how soon after it clients must be told.
constexpr uint32_t kTimeoutSeconds = 1;
constexpr auto kToldBound = std::chrono::seconds(kTimeoutSeconds) + 8s;
// A board plugged in is served within this.
constexpr auto kMountBound = 2s;

sim::BoardConfig BoardOf(uint32_t number, uint32_t width, uint32_t height, uint32_t fpsCentis,
                         sim::PixelLayout layout = {}) {
    sim::BoardConfig board;
    board.number = number;
    board.width = width;
    board.height = height;
    board.fpsCentis = fpsCentis;
    board.layout = layout;
    return board;
}

template <typename Predicate>
bool WaitFor(Predicate done, Clock::duration bound) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One RTSP client: rtspsrc over TCP into an appsink after the codec's depayloader.
class Client {
public:
    Client(const std::string& address, const char* depayloader,
           const std::string& login = std::string()) {
        const std::string description = "rtspsrc name=src protocols=tcp latency=0 location=" +
                                        address + login + " ! " + depayloader +
                                        " ! appsink name=out sync=false max-buffers=2 drop=true";
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
        }
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~Client() { Stop(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Pulls `count` frames; the caps of the last one, or nothing when they did not all come.
    std::optional<std::string> Frames(int count, Clock::duration bound = kFrameBound) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
        const auto deadline = Clock::now() + bound;
        std::optional<std::string> caps;
        for (int i = 0; i < count; ++i) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) break;
            GstSample* sample = nullptr;
            g_signal_emit_by_name(
                sink, "try-pull-sample",
                static_cast<GstClockTime>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()),
                &sample);
            if (sample == nullptr) break;
            if (i == count - 1) {
                gchar* text = gst_caps_to_string(gst_sample_get_caps(sample));
                caps = text;
                g_free(text);
            }
            gst_sample_unref(sample);
        }
        gst_object_unref(sink);
        return caps;
    }

    // The end the server gave: "eos" or the error's text; nothing within the bound. Frames
    // still coming are taken away meanwhile (the sink holds the end back behind them).
    std::optional<std::string> End(Clock::duration bound) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
        const auto deadline = Clock::now() + bound;
        GstMessage* message = nullptr;
        while (message == nullptr && Clock::now() < deadline) {
            message = gst_bus_timed_pop_filtered(
                bus, 50 * GST_MSECOND,
                static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            GstSample* sample = nullptr;
            g_signal_emit_by_name(sink, "try-pull-sample", static_cast<GstClockTime>(0), &sample);
            if (sample != nullptr) gst_sample_unref(sample);
        }
        gst_object_unref(sink);
        gst_object_unref(bus);
        if (message == nullptr) return std::nullopt;
        std::string text = "eos";
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            text = error->message;
            g_error_free(error);
        }
        gst_message_unref(message);
        return text;
    }

    void Stop() {
        if (pipeline_ == nullptr) return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }

private:
    GstElement* pipeline_ = nullptr;
};

class ServeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    void Simulate(std::vector<sim::BoardConfig> boards) {
        simulator_.reset();
        sim::SimulatorOptions options;
        options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
        options.boards = std::move(boards);
        simulator_ = std::make_unique<sim::Simulator>(std::move(options));
    }

    static Options ServeOptions(Codec codec = Codec::kH264) {
        Options options;
        options.port = 0;  // one the system chooses
        options.codec = codec;
        options.timeout = kTimeoutSeconds;
        return options;
    }

    static bool BoardHeld(uint32_t board) {
        return client::LibraryPool::AllSlots().HoldsBoard(board);
    }

    void TearDown() override { simulator_.reset(); }

    std::unique_ptr<sim::Simulator> simulator_;
};

// One table: what happens to the board or the clients, for one client and for three.
TEST_F(ServeTest, ClientsAndBoardsComingAndGoing) {
    enum class Step { kConnect, kLeave, kRejoin, kUnplug, kReplug, kStall };
    const std::pair<Step, const char*> steps[] = {
        {Step::kConnect, "connect"}, {Step::kLeave, "leave"},   {Step::kRejoin, "rejoin"},
        {Step::kUnplug, "unplug"},   {Step::kReplug, "replug"}, {Step::kStall, "stall"},
    };
    for (const auto& [step, name] : steps) {
        for (const int clients : {1, 3}) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(clients) + " client(s)");
            Simulate({BoardOf(7, 320, 240, 3000)});
            RunningServer server(ServeOptions());
            ASSERT_TRUE(server.Mounted(7));
            const std::string address = server.Get().Address(7);
            const auto joinAll = [&] {
                std::vector<std::unique_ptr<Client>> all;
                for (int i = 0; i < clients; ++i) {
                    all.push_back(std::make_unique<Client>(address, "rtph264depay"));
                }
                for (auto& client : all) {
                    const std::optional<std::string> caps = client->Frames(3);
                    EXPECT_TRUE(caps && caps->find("video/x-h264") == 0)
                        << caps.value_or("no frames") << ::testing::PrintToString(server.Logged());
                }
                return all;
            };
            std::vector<std::unique_ptr<Client>> watching = joinAll();
            // Clients of one board share one pipeline and one open board.
            EXPECT_EQ(server.Medias(), 1);
            EXPECT_TRUE(BoardHeld(7));
            switch (step) {
                case Step::kConnect:
                    break;
                case Step::kLeave:
                case Step::kRejoin:
                    watching.clear();
                    EXPECT_TRUE(WaitFor([] { return !BoardHeld(7); }, 10s))
                        << "the board stays open after the last client left";
                    if (step == Step::kRejoin) {
                        watching = joinAll();
                        EXPECT_EQ(server.Medias(), 2);
                    }
                    break;
                case Step::kUnplug:
                case Step::kReplug:
                    simulator_->Unplug(0);
                    for (auto& client : watching) {
                        EXPECT_TRUE(client->End(kToldBound).has_value())
                            << "a client stays connected to an unplugged board"
                            << ::testing::PrintToString(server.Logged());
                    }
                    EXPECT_TRUE(WaitFor([&] { return !server.Mounted(7); }, 5s));
                    if (step == Step::kReplug) {
                        simulator_->Plug(0);
                        EXPECT_TRUE(WaitFor([&] { return server.Mounted(7); }, kMountBound));
                        watching.clear();
                        watching = joinAll();
                    }
                    break;
                case Step::kStall: {
                    simulator_->Stall(0);
                    const auto stalled = Clock::now();
                    for (auto& client : watching) {
                        EXPECT_TRUE(client->End(kToldBound).has_value())
                            << "a client stays connected to a silent stream";
                    }
                    EXPECT_GE(Clock::now() - stalled, std::chrono::seconds(kTimeoutSeconds) - 200ms);
                    // The silent board is closed (and, as it answers nobody, no longer listed).
                    EXPECT_TRUE(WaitFor([] { return !BoardHeld(7); }, 10s));
                    break;
                }
            }
        }
    }
}

TEST_F(ServeTest, ABoardPluggedInAfterStartIsServedWithinTwoSecondsAndBoardOptionsLimitMounts) {
    Simulate({BoardOf(1, 320, 240, 3000), BoardOf(2, 320, 240, 3000)});
    simulator_->Unplug(1);
    RunningServer server(ServeOptions(Codec::kRaw));
    EXPECT_TRUE(server.Mounted(1));
    EXPECT_FALSE(server.Mounted(2));
    simulator_->Plug(1);
    EXPECT_TRUE(WaitFor([&] { return server.Mounted(2); }, kMountBound));
    Client client(server.Get().Address(2), "rtpvrawdepay");
    EXPECT_TRUE(client.Frames(2).has_value());

    // --board limits the mounts to the boards named.
    Options only = ServeOptions(Codec::kRaw);
    only.boards = {2};
    RunningServer limited(only);
    EXPECT_TRUE(limited.Mounted(2));
    EXPECT_FALSE(limited.Mounted(1));
}

// The server streams two boards while another process keeps asking about one of them, through
// the build that the server drives the other board with: the tool's status queries and the
// server's frame reads share the board, never its pipes at once. Every listing is whole, every
// info is refused at once naming the server (it holds the board in the mode the tool opens),
// and the asked-about board streams as the other one does.
TEST_F(ServeTest, ABoardStreamsOnWhileAnotherProcessAsksAboutIt) {
    Simulate({BoardOf(1, 320, 240, 3000), BoardOf(2, 320, 240, 3000)});
    RunningServer server(ServeOptions(Codec::kRaw));
    // Board 2 first, so it takes the first build (the one the tool uses) and board 1 another.
    Client quiet(server.Get().Address(2), "rtpvrawdepay");
    ASSERT_TRUE(quiet.Frames(3).has_value());
    Client asked(server.Get().Address(1), "rtpvrawdepay");
    ASSERT_TRUE(asked.Frames(3).has_value());

    std::atomic<bool> done{false};
    std::vector<std::string> wrong;
    int questions = 0;
    std::thread asking([&] {
        const std::string tool = ZEP3D_TOOL_PROGRAM;
        while (!done) {
            for (const std::string& arguments : {" info --board 1", " list --json"}) {
                std::string output;
                FILE* pipe = popen((tool + arguments + " 2>&1").c_str(), "r");
                char buffer[512];
                while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
                    output += buffer;
                }
                const int status = pipe != nullptr ? pclose(pipe) : -1;
                const bool listing = arguments.find("list") != std::string::npos;
                const bool right =
                    listing ? status == 0 && output.find("\"board\": 1") != std::string::npos &&
                                  output.find("\"board\": 2") != std::string::npos
                            : output == "zep3d info: opening board 1: in use by serve_rtsp_test "
                                        "(pid " + std::to_string(getpid()) + ")\n";
                if (!right) wrong.push_back(arguments + ": " + output);
                ++questions;
            }
        }
    });
    const auto count = [](Client& client, Clock::time_point until) {
        int frames = 0;
        while (Clock::now() < until && client.Frames(1, until - Clock::now())) ++frames;
        return frames;
    };
    const auto until = Clock::now() + 8s;
    std::future<int> quietFrames = std::async(std::launch::async, [&] { return count(quiet, until); });
    const int askedFrames = count(asked, until);
    done = true;
    asking.join();
    const int quietCount = quietFrames.get();
    std::printf("in 8 s: %d frames of the board asked about, %d of the other; %d questions, %zu "
                "failed or not whole\n", askedFrames, quietCount, questions, wrong.size());
    EXPECT_GT(questions, 10);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << questions << ": " << wrong.front();
    EXPECT_GE(askedFrames, quietCount * 95 / 100) << "of the board asked about";
}

// Each codec's format at the client: raw goes out as UYVY whatever the board's byte order;
// JPEG fits within 2040 pixels a side, keeping the shape of the picture as near as RTP/JPEG's
// units of 8 pixels allow.
TEST_F(ServeTest, CodecsDeliverTheirFormats) {
    struct Case {
        const char* name;
        Codec codec;
        sim::BoardConfig board;
        const char* depayloader;
        std::vector<std::string> caps;
    };
    const Case cases[] = {
        {"raw from UYVY", Codec::kRaw, BoardOf(1, 320, 240, 3000, sim::PixelLayout::kUyvy),
         "rtpvrawdepay", {"format=(string)UYVY", "width=(int)320", "height=(int)240"}},
        {"raw from YUY2", Codec::kRaw, BoardOf(1, 320, 240, 3000, sim::PixelLayout::kYuy2),
         "rtpvrawdepay", {"format=(string)UYVY", "width=(int)320"}},
        {"jpeg scaled", Codec::kJpeg, BoardOf(1, 2048, 1536, 800), "rtpjpegdepay",
         {"image/jpeg", "width=(int)2040", "height=(int)1528"}},
        {"jpeg unscaled", Codec::kJpeg, BoardOf(1, 640, 480, 3000), "rtpjpegdepay",
         {"image/jpeg", "width=(int)640", "height=(int)480"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulate({c.board});
        Options options = ServeOptions(c.codec);
        if (c.board.layout == sim::PixelLayout::kYuy2) options.pictureType = "yuy2";
        RunningServer server(options);
        Client client(server.Get().Address(1), c.depayloader);
        const std::optional<std::string> caps = client.Frames(2);
        ASSERT_TRUE(caps.has_value());
        for (const std::string& field : c.caps) {
            EXPECT_NE(caps->find(field), std::string::npos) << *caps;
        }
    }
}

TEST_F(ServeTest, LoginsAreCheckedAndRefusalsLoggedWithTheClientsAddress) {
    Simulate({BoardOf(1, 320, 240, 3000)});
    Options options = ServeOptions(Codec::kRaw);
    options.user = "watcher";
    options.passwordFile = "unused";
    const std::string password = "s3cret Pass";  // a space, as users write them
    RunningServer server(options, password);
    const std::string address = server.Get().Address(1);
    struct Case {
        const char* name;
        std::string login;
        bool accepted;
    };
    const Case cases[] = {
        {"no login", "", false},
        {"wrong password", " user-id=watcher user-pw=wrong", false},
        {"wrong user", " user-id=someone user-pw=\"" + password + "\"", false},
        {"right login", " user-id=watcher user-pw=\"" + password + "\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(address, "rtpvrawdepay", c.login);
        if (c.accepted) {
            EXPECT_TRUE(client.Frames(2).has_value()) << ::testing::PrintToString(server.Logged());
        } else {
            const std::optional<std::string> end = client.End(kFrameBound);
            ASSERT_TRUE(end.has_value());
            EXPECT_NE(end->find("Unauthorized"), std::string::npos) << *end;
        }
    }
    const std::vector<std::string> logged = server.Logged();
    int refusals = 0;
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        if (line.find("refused a login from 127.0.0.1") != std::string::npos) ++refusals;
    }
    EXPECT_EQ(refusals, 2) << "the wrong password and the wrong user, not the first request";
    // The client lines show where the login goes; the one for ffplay, with the password written
    // in as the server says (%20 for the space), takes ffmpeg to the frames.
    std::string ffplay;
    for (const std::string& line : server.Said()) {
        EXPECT_EQ(line.find(password), std::string::npos);
        if (line.find("ffplay") != std::string::npos) ffplay = line;
    }
    const size_t at = ffplay.find("rtsp://watcher:PASSWORD@");
    ASSERT_NE(at, std::string::npos) << ffplay;
    std::string login = ffplay.substr(at);
    login.replace(login.find("PASSWORD"), 8, "s3cret%20Pass");
    const std::string command = "timeout 60 ffmpeg -nostdin -v error -rtsp_transport tcp -i " +
                                login + " -frames:v 1 -f null - 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// With a certificate the server speaks rtsps://, where a login may go as basic: a client that
// logs in over TLS gets frames.
TEST_F(ServeTest, ACertificateServesRtspsToALogin) {
    const std::filesystem::path folder = std::filesystem::path(std::getenv("ZEP3D_DEVICE_DIR"));
    std::filesystem::create_directories(folder);
    const std::filesystem::path certificate = folder / "server-cert.pem";
    const std::filesystem::path key = folder / "server-key.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                             " -keyout " + key.string() + " -out " + certificate.string() +
                             " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    Simulate({BoardOf(1, 320, 240, 3000)});
    Options options = ServeOptions(Codec::kRaw);
    options.user = "watcher";
    options.passwordFile = "unused";
    options.tlsCert = certificate.string();
    options.tlsKey = key.string();
    const std::string password = "s3cret-Pass";
    RunningServer server(options, password);
    const std::string address = server.Get().Address(1);
    ASSERT_EQ(address.rfind("rtsps://", 0), 0u) << address;
    // The certificate is self-made, so the client is told not to judge it.
    Client client(address, "rtpvrawdepay",
                  " tls-validation-flags=0 user-id=watcher user-pw=" + password);
    EXPECT_TRUE(client.Frames(2).has_value()) << ::testing::PrintToString(server.Logged());
}

// The program refuses what would expose boards or a password, before it serves anything, and
// says in one line why it cannot serve (a usage error adds where the help is).
TEST(ServeCommandLine, RefusesUnsafeAccessWithTheReason) {
    const std::filesystem::path folder = std::filesystem::path(std::getenv("ZEP3D_DEVICE_DIR"));
    std::filesystem::create_directories(folder);
    const std::filesystem::path open = folder / "password-open";
    const std::filesystem::path closed = folder / "password-closed";
    const std::filesystem::path empty = folder / "password-empty";
    for (const auto& [path, text, mode] :
         {std::tuple{open, "pw\n", 0644}, {closed, "pw\n", 0600}, {empty, "\n", 0600}}) {
        std::ofstream(path) << text;
        chmod(path.c_str(), static_cast<mode_t>(mode));
    }
    // A port another program listens on.
    GSocket* taken = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_TCP, nullptr);
    ASSERT_NE(taken, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    ASSERT_TRUE(g_socket_bind(taken, any, FALSE, nullptr));
    ASSERT_TRUE(g_socket_listen(taken, nullptr));
    GSocketAddress* bound = g_socket_get_local_address(taken, nullptr);
    const std::string port =
        std::to_string(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)));
    for (gpointer object : {gpointer(bound), gpointer(any), gpointer(loopback)}) {
        g_object_unref(object);
    }
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string words;
        int lines = 1;
    };
    const Case cases[] = {
        {"open to the network", "--bind 0.0.0.0", 2, "without --user"},
        {"a host name", "--bind example.org", 2, "without --user"},
        {"password readable by others", "--user u --password-file " + open.string(), 2,
         "readable by its owner only"},
        {"empty password", "--user u --password-file " + empty.string(), 2, "no password"},
        {"user without password", "--user u", 2, "go together"},
        {"half of TLS", "--tls-cert " + closed.string(), 2, "go together"},
        {"bad codec", "--codec mpeg2", 2, "h264, jpeg or raw", 2},
        {"port in use", "--port " + port, 1, "port " + port + ": the port is in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = (folder / "output.txt").string();
        const std::string command =
            std::string(ZEP3D_SERVE_PROGRAM) + " " + c.arguments + " >" + output + " 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        std::ifstream in(output);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_EQ(text.find("pw"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines) << text;
    }
    g_object_unref(taken);
}

// The tool hands "zep3d serve" over to the server program, options and all, and "zep3d help
// serve" gives the server's help: from the build tree too, where the server is not on PATH.
TEST(ServeCommandLine, TheToolHandsServeOver) {
    const std::pair<const char*, const char*> cases[] = {
        {"serve --version", "zep3d-serve "},
        {"help serve", "Usage: zep3d-serve"},
    };
    for (const auto& [arguments, first] : cases) {
        SCOPED_TRACE(arguments);
        const std::string command =
            std::string("PATH=/usr/bin:/bin ") + ZEP3D_TOOL_PROGRAM + " " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        char rest[256];
        while (std::fgets(rest, sizeof rest, pipe) != nullptr) {  // the program runs to its end
        }
        EXPECT_EQ(pclose(pipe), 0);
        ASSERT_TRUE(read);
        EXPECT_EQ(std::string(line).rfind(first, 0), 0u) << line;
    }
}

TEST(ServeAccess, LoopbackAndPasswordFileRules) {
    for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "localhost", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(IsLoopback(address)) << address;
    }
    for (const char* address : {"0.0.0.0", "::", "192.168.1.20", "10.0.0.1", "camera.lab"}) {
        EXPECT_FALSE(IsLoopback(address)) << address;
    }
    Options options;
    options.bind = "0.0.0.0";
    EXPECT_FALSE(CheckAccess(options).empty());
    options.anonymous = true;
    EXPECT_TRUE(CheckAccess(options).empty());
    options.anonymous = false;
    options.user = "u";
    options.passwordFile = "f";
    EXPECT_TRUE(CheckAccess(options).empty());

    const std::filesystem::path folder = std::getenv("ZEP3D_DEVICE_DIR");
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "password-rules";
    std::ofstream(file) << "first line\r\nsecond line\n";
    chmod(file.c_str(), 0600);
    std::string error;
    EXPECT_EQ(ReadPasswordFile(file.string(), error).value_or(""), "first line") << error;
    std::ofstream(file) << std::string(4096, 'x');
    EXPECT_FALSE(ReadPasswordFile(file.string(), error).has_value());
    EXPECT_NE(error.find("longer than"), std::string::npos) << error;
    EXPECT_FALSE(ReadPasswordFile(folder.string(), error).has_value());
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace zep3d::serve::test
