// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator over its sockets: directory entries, driver codes, pending exchanges that a bus
// reset or an unplug ends, device reset, and input that breaks the wire format.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "boardsim/simulator.h"
#include "wire_client.h"

namespace zep3d::boardsim::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace wire;

// Each test calls Start to build a simulator under a fresh temporary directory, then reaches its
// boards as a driver would, through WireClient connections to the socket entries. Faults such as a
// stall or an unplug are set on sim_ directly, so a test can hold an exchange open from one side
// and end it from the other.
class SimulatorTest : public ::testing::Test {
protected:
    // A spec's place in the list becomes its board index, the number that EntryPath, Stall and
    // Unplug take later. The function returns void because the ASSERT macros need that.
    void Start(std::vector<std::string> specs, const std::string& subdirectory = "devices") {
        // A writable array, since mkdtemp puts the chosen name in place of the X characters.
        char pattern[] = "/tmp/boardsim-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        SimulatorOptions options;
        options.deviceDir = root_ / subdirectory;
        for (size_t i = 0; i < specs.size(); ++i) {
            SpecResult r = ParseBoardSpec(specs[i], unsigned(i));
            ASSERT_TRUE(r.config) << r.error;
            options.boards.push_back(*r.config);
        }
        sim_ = std::make_unique<Simulator>(options);
    }
    void TearDown() override {
        // The simulator goes first, while the directory that holds its entries still exists.
        sim_.reset();
        // root_ is empty when no temporary directory was made, and then there is nothing to
        // remove.
        if (!root_.empty()) fs::remove_all(root_);
    }
    fs::path root_;
    std::unique_ptr<Simulator> sim_;
};

TEST_F(SimulatorTest, EntriesSortInBoardOrderAndGoAwayOnStop) {
    Start({"", "class=single-pair", "number=7"});
    // Entries are numbered within their class: board 1 is single-pair and starts its own count, so
    // boards 0 and 2 become board00 and board01 here.
    fs::path primary = root_ / "devices" / wire::driver::kPrimaryClassGuid;
    EXPECT_EQ(sim_->EntryPath(0), primary / "board00");
    EXPECT_EQ(sim_->EntryPath(2), primary / "board01");
    EXPECT_EQ(sim_->EntryPath(1),
              root_ / "devices" / wire::driver::kSinglePairClassGuid / "board00");
    for (unsigned p = 0; p < 3; ++p) EXPECT_TRUE(fs::is_socket(sim_->EntryPath(p)));
    WireClient client(sim_->EntryPath(2));
    WireAnswer status = client.Command(kGetStatus, {}, 112);
    ASSERT_TRUE(status.ok);
    // The board number lies 16 bytes past the first 64 bytes of the answer, high byte first. The 7
    // comes from the third spec, which proves that board01 leads to board 2.
    EXPECT_EQ(LoadBe32(status.payload.data() + 64 + 16), 7u);
    sim_.reset();
    EXPECT_FALSE(fs::exists(root_ / "devices"));
}

TEST_F(SimulatorTest, DirectoriesDeeperThanASocketAddressWork) {
    // A Unix socket address holds 108 path bytes on Linux. This part alone has 26 + 80 = 106, and
    // the temporary root, class directory and entry name take the whole path past the limit.
    std::string deep = "build/tests/unit/boardsim/" + std::string(80, 'd');
    Start({""}, deep);
    ASSERT_GT(sim_->EntryPath(0).native().size(), 108u);
    WireClient client(sim_->EntryPath(0));
    ASSERT_TRUE(client.Connected());
    EXPECT_TRUE(client.Command(kGetStatus, {}, 112).ok);
}

TEST_F(SimulatorTest, DriverCodesAnswerWithinTheOutputLength) {
    Start({"maxpacket=64,maxtransfer=8192"});
    WireClient client(sim_->EntryPath(0));
    WireAnswer info = client.Exchange(wire::driver::kGetInterfaceInfo, {}, 1024);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(LoadLe32(info.payload.data() + 16), 4u);
    // Records of 24 bytes follow the first 24 bytes, so the fourth starts at 24 + 3 * 24 = 96 and
    // the value checked is at 112: the maxtransfer of the spec.
    EXPECT_EQ(LoadLe32(info.payload.data() + 24 + 3 * 24 + 16), 8192u);
    // An output length below the size of the answer cuts the answer short and is no error.
    EXPECT_EQ(client.Exchange(wire::driver::kGetInterfaceInfo, {}, 10).payload.size(), 10u);
    EXPECT_EQ(client.Exchange(wire::driver::kGetDeviceDescriptor, {}, 18).payload.size(), 18u);
    // Indexes 0 to 3 have a string. Index 4 has none, yet it succeeds with an empty payload.
    for (uint8_t i = 0; i < 5; ++i) {
        WireAnswer s = client.Exchange(wire::driver::kGetStringDescriptor, {i, 0, 0, 0}, 1024);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.payload.empty(), i == 4);
    }
    // One byte of input, where the calls above pass four.
    EXPECT_EQ(client.Exchange(wire::driver::kGetStringDescriptor, {1}, 1024).error, kErrorInvalid);
    EXPECT_EQ(client.Exchange(0x222FFF, {}, 16).error, kErrorInvalid);
    EXPECT_EQ(client.Read(0, 64).error, kErrorInvalid);    // an out pipe
    EXPECT_EQ(client.Write(1, {1}).error, kErrorInvalid);  // an in pipe
    EXPECT_EQ(client.Read(9, 64).error, kErrorInvalid);
    // An empty pipe answers at once with nothing.
    WireAnswer empty = client.Read(1, 64);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.byteCount, 0u);
}

TEST_F(SimulatorTest, LargeFramesArriveWholeInMaxTransferChunks) {
    Start({"size=2048x1536,fps=1000"});
    WireClient client(sim_->EntryPath(0));
    ASSERT_TRUE(client.Command(kMonStart, {0, 0, 2048, 1536}, 64).ok);
    // At 1000 frames a second a frame is due each millisecond, so one is waiting after this sleep.
    // The state word 2 on the next line confirms it before the frame is asked for.
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(LoadBe32(client.Command(kGetStatus2, {}, 68).payload.data() + 64), 2u);
    ASSERT_TRUE(client.Command(kMonGetFrame, {}, 64).ok);
    size_t total = 0;
    // A chunk below the requested 1 MiB marks the end. The frame is 2048 * 1536 * 2 = 6291456
    // bytes, exactly six full chunks, so it takes a seventh read, which returns nothing, to leave
    // the loop.
    for (;;) {
        WireAnswer chunk = client.Read(3, 1u << 20);
        ASSERT_TRUE(chunk.ok);
        total += chunk.byteCount;
        if (chunk.byteCount < (1u << 20)) break;
    }
    EXPECT_EQ(total, 2048u * 1536 * 2);
}

TEST_F(SimulatorTest, BusResetAbortsPendingReadsOfEveryHandleEvenWhileStalled) {
    Start({""});
    WireClient a(sim_->EntryPath(0)), b(sim_->EntryPath(0));
    sim_->Stall(0);
    // Command blocks until its answer comes, so it needs its own thread. The timeout below shows
    // that the stall holds the read, and it gives the command time to get that far before the
    // reset.
    auto pending = std::async(std::launch::async, [&] { return a.Command(kGetStatus, {}, 112); });
    EXPECT_EQ(pending.wait_for(100ms), std::future_status::timeout);
    // The reset is a driver code and not a board command, so it is answered during the stall, and
    // from handle b it ends the read of handle a.
    WireAnswer reset = b.Exchange(wire::driver::kBusReset, {}, 0);
    EXPECT_TRUE(reset.ok);
    WireAnswer aborted = pending.get();
    EXPECT_FALSE(aborted.ok);
    EXPECT_EQ(aborted.error, kErrorAborted);
    // Commands sent while stalled are answered on release.
    auto held = std::async(std::launch::async, [&] { return a.Command(kGetStatus2, {}, 68); });
    EXPECT_EQ(held.wait_for(50ms), std::future_status::timeout);
    sim_->Release(0);
    EXPECT_EQ(held.get().byteCount, 68u);
}

TEST_F(SimulatorTest, UnplugFailsPendingAndNewExchangesUntilReopened) {
    Start({"", ""});
    WireClient old(sim_->EntryPath(1));
    sim_->Stall(1);
    auto pending = std::async(std::launch::async, [&] { return old.Command(kGetStatus, {}, 112); });
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    sim_->Unplug(1);
    // An unplug ends the waiting read with a different error from the one a bus reset gives.
    EXPECT_EQ(pending.get().error, kErrorGone);
    EXPECT_FALSE(fs::exists(sim_->EntryPath(1)));
    EXPECT_TRUE(fs::exists(sim_->EntryPath(0)));
    EXPECT_EQ(old.Exchange(wire::driver::kBusReset, {}, 0).error, kErrorGone);
    sim_->Plug(1);
    EXPECT_EQ(old.Command(kGetStatus, {}, 112).error, kErrorGone);  // a handle from before
    WireClient fresh(sim_->EntryPath(1));
    EXPECT_TRUE(fresh.Command(kGetStatus, {}, 112).ok);  // and the stall is gone with power
}

TEST_F(SimulatorTest, DeviceResetTakesTheBoardAwayForItsDelay) {
    Start({"resetdelay=300"});
    WireClient client(sim_->EntryPath(0));
    // Taken before the command is sent, so the span measured below cannot come out shorter than
    // the board's real delay.
    const auto asked = std::chrono::steady_clock::now();
    // The full answer arrives before the board leaves.
    EXPECT_EQ(client.Command(kDeviceReset, {}, 64).byteCount, 64u);
    // Waits on what is seen, not on a guess of the timer's pace: the entry goes, then comes back
    // no earlier than the reset delay after the command.
    const auto deadline = asked + 30s;  // only a bound for a broken simulator
    while (fs::exists(sim_->EntryPath(0)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(fs::exists(sim_->EntryPath(0))) << "the board never left";
    while (!fs::exists(sim_->EntryPath(0)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);
    // The entry may show a moment before the board answers on it: ask until it does.
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        // Each try opens a new connection, because one made too early would stay useless.
        WireClient again(sim_->EntryPath(0));
        answered = again.Command(kGetStatus, {}, 112).ok;
        if (!answered) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(answered) << "the board never came back";
}

TEST_F(SimulatorTest, RequestsBeyondTheFormatCloseOnlyThatConnection) {
    Start({""});
    // The header fields are little-endian. The first request has a wrong magic, the second
    // announces 65 input bytes, and the third asks for 0x10000000 output bytes, which is 256 MiB.
    for (std::vector<uint8_t> bad :
         {std::vector<uint8_t>{'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          std::vector<uint8_t>{'Z', 'E', 'P', 'Q', 0, 0, 0, 0, 65, 0, 0, 0, 0, 0, 0, 0},
          std::vector<uint8_t>{'Z', 'E', 'P', 'Q', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}}) {
        WireClient client(sim_->EntryPath(0));
        ASSERT_TRUE(client.SendRaw(bad));
        // No answer header comes back at all, unlike an unknown driver code, which gets an error
        // answer on a connection that stays open.
        EXPECT_FALSE(client.Exchange(wire::driver::kGetDeviceDescriptor, {}, 18).received);
    }
    WireClient good(sim_->EntryPath(0));
    EXPECT_TRUE(good.Exchange(wire::driver::kGetDeviceDescriptor, {}, 18).ok);
}

TEST_F(SimulatorTest, SequenceNumbersFromSeveralHandlesAreRecordedInOrder) {
    Start({""});
    WireClient a(sim_->EntryPath(0)), b(sim_->EntryPath(0));
    // Each call returns only after its answer is read, so the order across the two handles is
    // fixed.
    a.Command(kGetStatus2, {}, 68, 10);
    b.Command(kGetStatus2, {}, 68, 11);
    a.Command(kGetStatus2, {}, 68, 12);
    auto seen = sim_->GetBoard(0).WithModel([](BoardModel& m) { return m.Sequences(); });
    EXPECT_EQ(seen, std::deque<uint32_t>({10, 11, 12}));
}

}  // namespace
}  // namespace zep3d::boardsim::test
