// SPDX-License-Identifier: LGPL-2.1-or-later
// What processes share through one build: open marks, sequence counters and the named lock;
// and that the shared table starts afresh once no process has the build loaded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

namespace {

// A probe process with a pipe to its standard input and one from its standard output.
class Probe {
public:
    Probe(const std::string& command, const std::string& deviceDir) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);  // no probe may keep another's pipe ends open
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            setenv("ZEP3D_DEVICE_DIR", deviceDir.c_str(), 1);
            execl(PROBE_PATH, PROBE_PATH, command.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = fdopen(out[0], "r");
    }
    ~Probe() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Finish();
        }
    }
    std::string Line() {
        char buf[64] = {};
        if (!fgets(buf, sizeof buf, fromChild_)) return "<eof>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    void LetGo() { close(toChild_), toChild_ = -1; }
    void Kill9() { kill(pid_, SIGKILL); }
    int Finish() {
        if (toChild_ >= 0) close(toChild_), toChild_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        fclose(fromChild_);
        return status;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    FILE* fromChild_ = nullptr;
};

std::string UniqueDir(const char* name) {
    return std::string("process-test-") + name + "-" + std::to_string(getpid());
}

const std::string kOk = "00000001";
const std::string kInUse = "f0000002";

TEST(ProcessTest, SameBoardSameModeIsInUseUntilEveryProcessUnloads) {
    const std::string dir = UniqueDir("marks");
    Probe holder("hold", dir);
    EXPECT_EQ(holder.Line(), kOk);
    {
        Probe second("open", dir);  // leaves without Close: its mark stays while others live
        EXPECT_EQ(second.Line(), kInUse);
        second.Finish();
    }
    holder.LetGo();
    holder.Finish();
    // Nobody has the build loaded any more: the table started afresh, the mark is gone.
    Probe fresh("open", dir);
    EXPECT_EQ(fresh.Line(), kOk);
    fresh.Finish();
}

TEST(ProcessTest, SequenceNumbersOfOneBoardKeepRisingAcrossProcesses) {
    const std::string dir = UniqueDir("sequence");
    Probe keeper("hold", dir);  // keeps the table alive between the others
    EXPECT_EQ(keeper.Line(), kOk);
    unsigned previous = 0;
    for (int i = 0; i < 3; ++i) {
        Probe p("sequence", dir);
        EXPECT_EQ(p.Line(), kOk);  // in mode 2, beside the keeper's mode 1
        unsigned sequence = std::stoul(p.Line());
        if (i > 0) {
            EXPECT_EQ(sequence, previous + 1);
        }
        previous = sequence;
        p.Finish();
    }
}

TEST(ProcessTest, AProcessKilledWhileHoldingTheLockBlocksNobody) {
    const std::string dir = UniqueDir("robust");
    Probe keeper("hold", dir);
    EXPECT_EQ(keeper.Line(), kOk);
    Probe holder("lock-and-hang", dir);
    EXPECT_EQ(holder.Line(), "locked");
    holder.Kill9();
    holder.Finish();
    Probe next("open", dir);  // takes the lock the dead process held
    EXPECT_EQ(next.Line(), kInUse);
    EXPECT_EQ(next.Finish(), 0);
}

// The holder of a board's open mode is named to others while it holds it, and named as ended
// once it is killed; a mode given back names nobody.
TEST(ProcessTest, TheHolderOfABoardIsNamedAndAKilledOneAsEnded) {
    const std::string dir = UniqueDir("holder");
    const auto who = [&] {
        Probe asking("who", dir);
        EXPECT_EQ(asking.Line(), kOk);
        return asking.Line();
    };
    EXPECT_EQ(who(), "nobody");
    Probe holder("hold", dir);
    EXPECT_EQ(holder.Line(), kOk);
    const std::string named = who();
    EXPECT_EQ(named.rfind("devlib_probe (pid ", 0), 0u) << named;
    EXPECT_EQ(named.back(), ')');
    EXPECT_EQ(named.find("ended"), std::string::npos) << named;
    holder.Kill9();
    holder.Finish();
    EXPECT_EQ(who(), named.substr(0, named.size() - 1) + ", ended)");
}

// A board's lock is one lock for every process: a second taker waits while the first holds it,
// and goes on at once when the holder is killed (the system drops a dead process's locks).
TEST(ProcessTest, ABoardsLockWaitsForItsHolderAndOutlivesNone) {
    const std::string dir = UniqueDir("board-lock");
    Probe holder("board-lock", dir);
    EXPECT_EQ(holder.Line(), "0");
    Probe waiter("board-lock", dir);
    std::future<std::string> line = std::async(std::launch::async, [&] { return waiter.Line(); });
    EXPECT_EQ(line.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "took the lock its holder has";
    holder.Kill9();
    holder.Finish();
    ASSERT_EQ(line.wait_for(std::chrono::seconds(1)), std::future_status::ready)
        << "still waiting for a dead holder";
    EXPECT_EQ(line.get(), "0");
}

}  // namespace
