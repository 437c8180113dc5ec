// SPDX-License-Identifier: LGPL-2.1-or-later
// The daemon's contract: ready line, line commands, exit status 2 on a bad description,
// running on after standard input closes, cleanup of the device directory on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wire/device_folder.h"
#include "wire/driver_codes.h"
#include "wire/product_version.h"
#include "wire/simulator_address.h"

// Starts the real daemon as a child process and tests it through what a user sees: its output
// lines, exit status, error text and the sockets and files it leaves on disk. A Daemon object owns
// one child and three pipes, and kills a child that is still running when it goes out of scope.
// DaemonTest gives each test its own temporary folder, and Environment changes variables that the
// child inherits through environ. Tests wait for the ready line before they look for sockets or
// send commands, and for the exit before they read the error text.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The daemon with pipes on its standard input, output and error.
class Daemon {
public:
    // Spawns the child with its standard streams on the pipes. Failures are reported with EXPECT,
    // because an ASSERT returns from the function and cannot be used in a constructor.
    explicit Daemon(std::vector<std::string> args) {
        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The child must not keep the parent's ends: while it held the write end of its own input,
        // it would never see that input close.
        for (int fd : {in[1], out[0], err[0]}) posix_spawn_file_actions_addclose(&actions, fd);
        args.insert(args.begin(), BOARDSIM_DAEMON);
        std::vector<char*> argv;
        // The pointers refer into the strings of args, so the program name has to be inserted
        // before they are taken.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, BOARDSIM_DAEMON, &actions, nullptr, argv.data(), environ), 0);
        // The parent then gives up the child's ends. If it kept a write end of the output or error
        // pipe, reading to the end would block even after the child exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = ::fdopen(out[0], "r");
        stderr_ = err[0];
    }
    ~Daemon() {
        // Wait() sets pid_ to -1, so a child already collected is skipped here. The test matters
        // because kill with -1 signals every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        CloseInput();
        std::fclose(stdout_);
        ::close(stderr_);
    }
    // Blocks until a line arrives and returns it without its newline. The text "<eof>" stands for
    // a closed output, and a line over 511 characters comes back in pieces.
    std::string Line() {
        char buffer[512];
        if (!std::fgets(buffer, sizeof(buffer), stdout_)) return "<eof>";
        std::string s = buffer;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // The daemon answers each command with one line, so a read after each write keeps commands and
    // answers paired.
    std::string Command(const std::string& text) {
        std::string l = text + "\n";
        EXPECT_EQ(::write(stdin_, l.data(), l.size()), ssize_t(l.size()));
        return Line();
    }
    void CloseInput() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // Reads until the write end closes, so it blocks while the daemon runs. Call it after Wait();
    // the text is consumed and a second call returns nothing.
    std::string Errors() {
        std::string all;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(stderr_, buffer, sizeof(buffer))) > 0) all.append(buffer, size_t(n));
        return all;
    }
    // With WNOHANG, waitpid returns 0 while the child lives. Once the child has exited, this call
    // collects its status, so use Wait() where the status matters.
    bool Running() { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    void Signal(int s) { ::kill(pid_, s); }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // Death by a signal gives -1, so an expected 0 after SIGTERM proves that the daemon caught
        // the signal and left in an orderly way.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* stdout_ = nullptr;
    int stderr_ = -1;
};

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array.
        char pattern[] = "/tmp/boardsimd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    // Runs after the test body's locals are destroyed, so the daemons are gone before their folder
    // is removed.
    void TearDown() override { fs::remove_all(root_); }
    fs::path Entry(const char* guid, const char* name) { return root_ / "dev" / guid / name; }
    fs::path root_;
};

TEST_F(DaemonTest, ServesBoardsAnswersCommandsAndCleansUpOnSigterm) {
    Daemon d({"--device-dir", (root_ / "dev").string(), "--board", "number=3", "--board",
              "class=single-pair,size=320x240"});
    ASSERT_EQ(d.Line(), "ready");
    fs::path first = Entry(zep3d::wire::driver::kPrimaryClassGuid, "board00");
    EXPECT_TRUE(fs::is_socket(first));
    // Both boards are called board00, because entries are numbered within each class folder, while
    // line commands use the position on the command line, 0 and 1 here.
    EXPECT_TRUE(fs::is_socket(Entry(zep3d::wire::driver::kSinglePairClassGuid, "board00")));
    EXPECT_EQ(d.Command("refuse 0 40000 13"), "ok");
    EXPECT_EQ(d.Command("empty 1 0x80000"), "ok");
    for (const char* c : {"stall 1", "release 1", "zeroheader 0", "shortframe 0 100",
                          "longframe 1 64", "stallframe 0", "release 0"}) {
        EXPECT_EQ(d.Command(c), "ok") << c;
    }
    EXPECT_EQ(d.Command("unplug 0"), "ok");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(d.Command("plug 0"), "ok");
    EXPECT_TRUE(fs::exists(first));
    for (const char* bad :
         {"unplug 2", "refuse 0 xyz 1", "refuse 0 40000", "explode 0", "shortframe 0 -1"}) {
        EXPECT_EQ(d.Command(bad).rfind("error: ", 0), 0u) << bad;
    }
    d.CloseInput();  // no standard input any more: the daemon keeps serving
    // Gives the daemon time to notice the closed input; an immediate check would pass even if it
    // were about to exit.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(d.Running());
    EXPECT_TRUE(fs::exists(first));
    d.Signal(SIGTERM);
    EXPECT_EQ(d.Wait(), 0) << d.Errors();
    EXPECT_FALSE(fs::exists(root_ / "dev"));
}

TEST_F(DaemonTest, ServesOnLoopbackTcpWithAKeyFileItRemovesOnSigterm) {
    // Port 0 lets the system pick a free port, so the daemon has to print the real one, which it
    // does before the ready line.
    Daemon d({"--device-dir", (root_ / "dev").string(), "--tcp", "127.0.0.1:0", "--board", ""});
    std::string tcp = d.Line();
    ASSERT_EQ(tcp.rfind("tcp 127.0.0.1:", 0), 0u) << tcp;
    auto address = zep3d::wire::ParseSimulatorAddress(tcp.substr(4));
    ASSERT_TRUE(address);
    EXPECT_NE(address->port, 0u);
    ASSERT_EQ(d.Line(), "ready");
    EXPECT_TRUE(fs::is_regular_file(root_ / "dev" / "tcp-key"));
    d.Signal(SIGTERM);
    EXPECT_EQ(d.Wait(), 0) << d.Errors();
    EXPECT_FALSE(fs::exists(root_ / "dev"));
}

TEST_F(DaemonTest, BadUsageExitsWithStatusTwoAndSaysWhy) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--device-dir", "x", "--board", "colour=red"},
          std::vector<std::string>{"--device-dir", "x", "--board", "size=big"},
          std::vector<std::string>{"--device-dir", "x"},
          std::vector<std::string>{"--device-dir", "", "--board", ""},
          std::vector<std::string>{"--frobnicate"},
          std::vector<std::string>{"--device-dir", "x", "--board", "", "--timing", "fast"},
          std::vector<std::string>{"--device-dir", "x", "--board", "", "--bus", "ring"},
          std::vector<std::string>{"--device-dir", "x", "--board", "", "--timing"},
          std::vector<std::string>{"--device-dir", "x", "--board", "", "--tcp", "0.0.0.0:5555"},
          std::vector<std::string>{"--device-dir", "x", "--board", "", "--tcp", "5555"}}) {
        Daemon d(args);
        // Status 2 is kept for bad usage; a folder that is refused while starting gives 1.
        EXPECT_EQ(d.Wait(), 2) << args.back();
        EXPECT_NE(d.Errors().find("zep3d-boardsim: "), std::string::npos) << args.back();
    }
}

// Sets environment variables for the daemons a test starts, and puts them back afterwards.
class Environment {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied, since the pointer from getenv may not survive the setenv below.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Environment() {
        // Goes backwards so that the oldest value wins. If A is 0 and is set to 1 and then 2, the
        // saved values are 0 and 1, and restoring 1 and then 0 ends at the start.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    // An empty optional means the variable was not set, which differs from set to an empty text.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DaemonTest, WithoutADeviceDirServesInTheUsersFolderWhereTheLibraryLooks) {
    const fs::path run = root_ / "run", folder = run / "zep3d";
    fs::create_directory(run);
    Environment env;
    // The variables must be set before the Daemon is built, as the child gets its environment at
    // the spawn. DeviceDirectory() below reads them in this process.
    env.Set("XDG_RUNTIME_DIR", run.c_str());
    env.Set("ZEP3D_DEVICE_DIR", nullptr);
    env.Set("ZEP3D_TEST_SYSTEM_DEVICE_DIR", (root_ / "no-system-folder").c_str());
    {
        Daemon d({"--board", "number=1"});
        ASSERT_EQ(d.Line(), "ready") << d.Errors();
        struct stat st {};
        // lstat does not follow links, so a symbolic link in place of the folder would be seen as
        // such.
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);  // made private, whatever the umask
        EXPECT_EQ(zep3d::wire::DeviceDirectory(), folder.string());  // where the library looks
        EXPECT_TRUE(fs::is_socket(folder / zep3d::wire::driver::kPrimaryClassGuid / "board00"));
        d.Signal(SIGTERM);
        // The folder itself has to outlive this daemon, because changing its permissions below
        // throws if it is missing.
        EXPECT_EQ(d.Wait(), 0) << d.Errors();
    }
    // A folder others may write to could hold boards planted by anyone: refused, as the library
    // refuses it, and left as it was.
    fs::permissions(folder, fs::perms::all);
    Daemon refused({"--board", "number=1"});
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(refused.Errors().find("others may write to it"), std::string::npos);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::all);
}

TEST_F(DaemonTest, VersionPrintsTheLibrarysVersionText) {
    Daemon d({"--version"});
    EXPECT_EQ(d.Line(), std::string("zep3d-boardsim ") + zep3d::wire::kProductVersion);
    EXPECT_EQ(d.Wait(), 0);
}

TEST_F(DaemonTest, HelpDocumentsKeysAndCommands) {
    Daemon d({"--help"});
    std::string text;
    // Reads to the end before waiting: a help text larger than the pipe would otherwise block the
    // daemon while the test waits for it.
    for (std::string l = d.Line(); l != "<eof>"; l = d.Line()) text += l + "\n";
    EXPECT_EQ(d.Wait(), 0);
    for (const char* word : {"--device-dir", "--timing", "--bus", "number=", "class=", "size=",
                             "fps=", "layout=", "maxpacket=", "picture=", "unplug P", "refuse P",
                             "stallframe P", "image P K", "--tcp", "ZEP3D_SIMULATOR", "SIGTERM"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

}  // namespace
