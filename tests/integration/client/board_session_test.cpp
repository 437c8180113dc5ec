// SPDX-License-Identifier: LGPL-2.1-or-later
// The board session and the frame source over simulated boards: watched calls that a stall, a
// cancel or an interruption ends with their reason; the frame source's steps, its refusal of a
// size the program cannot take, and its stop; the recipes' calls, none made once interrupted; an
// open beside a stream; the process's one device directory.
#include "client/board_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "boardsim/simulator.h"
#include "client/board_report.h"
#include "client/directory_hold.h"
#include "client/frame_source.h"
#include "client/setting_transfer.h"

namespace zep3d::client {
namespace {

namespace sim = zep3d::boardsim;
using namespace std::chrono_literals;

class BoardSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SimulatorOptions options;
        options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
        sim::BoardConfig board;
        board.number = 2;
        board.width = 64;
        board.height = 48;
        options.boards = {board};
        simulator_ = std::make_unique<sim::Simulator>(std::move(options));
    }

    std::unique_ptr<BoardSession> Open(SessionLimits limits) {
        uint32_t result = 0;
        FailureKind failure{};
        auto session = BoardSession::Open(LibraryPool::AllSlots(), {.boardNumber = 2},
                                          std::move(limits), result, failure);
        EXPECT_NE(session, nullptr) << Describe(result);
        return session;
    }

    std::unique_ptr<sim::Simulator> simulator_;
};

TEST_F(BoardSessionTest, AStalledCallEndsWithItsReason) {
    std::atomic<bool> interrupted{false};
    SessionLimits limits;
    limits.timeout = 150ms;
    limits.interrupted = [&] { return interrupted.load(); };
    auto session = Open(limits);
    ASSERT_NE(session, nullptr);
    const auto status = [&] {
        ZEP3D_STATUS record{};
        return session->Watched([&] { return session->GetLibrary().GetStatus(&record); });
    };
    ASSERT_EQ(status(), ZEP3D_OK);

    simulator_->Stall(0);
    uint32_t result = status();
    EXPECT_NE(result, ZEP3D_OK);
    EXPECT_EQ(session->FailureOf(result), FailureKind::kTimedOut);
    EXPECT_EQ(session->FailureText("reading the status", result),
              "reading the status: no answer within the time-out (150 ms)");

    // A cancel ends a pause at once and the stalled call after its grace; Resume undoes it.
    session->SetTimeout(std::nullopt);
    std::thread canceller([&] {
        std::this_thread::sleep_for(50ms);
        session->Cancel();
    });
    result = status();
    canceller.join();
    EXPECT_EQ(session->FailureOf(result), FailureKind::kCancelled);
    EXPECT_FALSE(session->Pause(10s));
    session->Resume();
    EXPECT_TRUE(session->Pause(1ms));

    interrupted = true;
    result = status();
    EXPECT_EQ(session->FailureOf(result), FailureKind::kInterrupted);
    EXPECT_EQ(session->FailureText("reading the status", result), "reading the status: interrupted");
    interrupted = false;
    simulator_->Release(0);
    EXPECT_EQ(status(), ZEP3D_OK);
}

TEST_F(BoardSessionTest, RecipesMakeNoCallOnceInterruptedOrCancelled) {
    std::atomic<bool> interrupted{false};
    SessionLimits limits;
    limits.timeout = 5s;
    limits.interrupted = [&] { return interrupted.load(); };
    auto session = Open(limits);
    ASSERT_NE(session, nullptr);

    // A refused write ends the transfer; its line is quoted without its end.
    std::istringstream refused("3c,3009,11\r\n50,01,02\r\n3c,300a,22\r\n");
    SettingTransfer sent = SendSettingScript(*session, refused);
    EXPECT_EQ(sent.run.ending, SettingRunOutcome::Ending::kWriteFailed);
    EXPECT_EQ(sent.failure, FailureKind::kResult);
    EXPECT_EQ(sent.FailureLine("bad.dat"), "bad.dat: line '50,01,02' (after 1 writes)");

    int made = 0;
    const auto count = [&] {
        ++made;
        return ZEP3D_OK;
    };
    interrupted = true;
    const CallOutcome call = session->Call(count);
    EXPECT_FALSE(call.Ok());
    EXPECT_EQ(call.failure, FailureKind::kInterrupted);
    // A transfer whose write is not made stops, as one whose pause is ended does.
    std::istringstream script("3c,300b,33\n");
    sent = SendSettingScript(*session, script);
    EXPECT_EQ(sent.run.ending, SettingRunOutcome::Ending::kStopped);
    EXPECT_EQ(sent.run.writes, 0u);
    BoardReport report;
    EXPECT_EQ(ReadBoardReport(*session, true, report).ending, ReportOutcome::Ending::kInterrupted);
    interrupted = false;

    session->Cancel();
    EXPECT_EQ(session->Call(count).failure, FailureKind::kCancelled);
    EXPECT_EQ(made, 0);
    session->Resume();
    EXPECT_TRUE(session->Call(count).Ok());
    EXPECT_EQ(made, 1);

    ASSERT_EQ(ReadBoardReport(*session, false, report).ending, ReportOutcome::Ending::kDone);
    EXPECT_EQ(report.status.OrgSizeW, 64u);
    EXPECT_TRUE(report.HasInformation());
    EXPECT_FALSE(report.libraryVersion.empty());
}

TEST_F(BoardSessionTest, TheFrameSourceReadsFramesAndRefusesSizesItCannotTake) {
    SessionLimits limits;
    limits.timeout = 5s;
    auto session = Open(limits);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->ReadPictureType(), ZEP3D_PICTURE_UYVY);
    FrameSource source(*session, FrameSourcePolicy{}, 5s);
    ZEP3D_STATUS status{};
    ASSERT_TRUE(source.Start(status).Ok());
    EXPECT_EQ(status.OrgSizeW, 64u);
    std::vector<uint8_t> bytes(FrameRequest(FrameBytes(64, 48)));
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(source.WaitForFrame().Ok());
        ZEP3D_FRAME_HEADER header{};
        ASSERT_TRUE(source.ReadHeader(header).Ok());
        EXPECT_EQ(header.MonSizeH, 48u);
        uint32_t got = 0;
        ASSERT_TRUE(source.ReadFrame(bytes.data(), static_cast<uint32_t>(bytes.size()), got).Ok());
        EXPECT_EQ(got, bytes.size());
    }

    simulator_->ShortFrame(0, 64);
    ASSERT_TRUE(source.WaitForFrame().Ok());
    ZEP3D_FRAME_HEADER header{};
    ASSERT_TRUE(source.ReadHeader(header).Ok());
    uint32_t got = 0;
    EXPECT_EQ(source.ReadFrame(bytes.data(), static_cast<uint32_t>(bytes.size()), got).outcome,
              SourceOutcome::kWrongLength);
    ASSERT_TRUE(source.Stop().Ok());

    // A header larger than the program takes is refused, never allocated; the board stays
    // usable.
    FrameSourcePolicy narrowPolicy;
    narrowPolicy.largestSide = 32;
    FrameSource narrow(*session, narrowPolicy, 5s);
    ASSERT_TRUE(narrow.Start(status).Ok());
    ASSERT_TRUE(narrow.WaitForFrame().Ok());
    EXPECT_EQ(narrow.ReadHeader(header).outcome, SourceOutcome::kImpossibleSize);
    ASSERT_TRUE(narrow.Stop().Ok());
    ASSERT_TRUE(source.Start(status).Ok());
    EXPECT_TRUE(source.WaitForFrame().Ok());
    EXPECT_TRUE(source.Stop().Ok());
}

TEST_F(BoardSessionTest, NoFrameAndAnInterruptedWaitAreTold) {
    std::atomic<bool> interrupted{false};
    SessionLimits limits;
    limits.timeout = 5s;
    limits.interrupted = [&] { return interrupted.load(); };
    auto session = Open(limits);
    ASSERT_NE(session, nullptr);
    FrameSource source(*session, FrameSourcePolicy{}, 300ms);
    ZEP3D_STATUS status{};
    ASSERT_TRUE(source.Start(status).Ok());
    ASSERT_TRUE(source.Stop().Ok());  // stopped: no frame comes
    EXPECT_EQ(source.WaitForFrame().outcome, SourceOutcome::kNoFrame);
    interrupted = true;
    const SourceStep step = source.WaitForFrame();
    EXPECT_TRUE(step.Interrupted());
}

// The enumeration of any build asks every board for its status, open ones too. The board's lock
// keeps its questions apart from another build's calls to an open board: otherwise each would
// take the other's answers, so the board would look absent to the opener and out of step to the
// stream.
TEST(BoardLockTest, OpeningBoardsLeavesTheStreamOfAnOpenBoardInStep) {
    sim::SimulatorOptions options;
    options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
    options.timing = sim::TransferTiming::kUsb2;  // calls that take time, as on a real bus
    options.boards.resize(2);
    for (uint32_t k = 0; k < 2; ++k) {
        options.boards[k].number = 2 + k;
        options.boards[k].width = 64;
        options.boards[k].height = 48;
    }
    sim::Simulator simulator(std::move(options));
    const auto open = [](uint32_t number) {
        uint32_t result = 0;
        FailureKind failure{};
        SessionLimits limits;
        limits.timeout = 5s;
        auto session = BoardSession::Open(LibraryPool::AllSlots(), {.boardNumber = number},
                                          std::move(limits), result, failure);
        EXPECT_NE(session, nullptr) << "board " << number << ": " << Describe(result);
        return session;
    };
    auto streamed = open(2);
    ASSERT_NE(streamed, nullptr);
    FrameSource source(*streamed, FrameSourcePolicy{}, 5s);
    ZEP3D_STATUS status{};
    ASSERT_TRUE(source.Start(status).Ok());

    std::atomic<bool> opening{true};
    std::atomic<int> frames{0};
    std::thread stream([&] {
        std::vector<uint8_t> bytes(FrameRequest(FrameBytes(64, 48)));
        while (opening) {
            ZEP3D_FRAME_HEADER header{};
            uint32_t got = 0;
            ASSERT_TRUE(source.WaitForFrame().Ok());
            ASSERT_TRUE(source.ReadHeader(header).Ok());
            ASSERT_TRUE(source.ReadFrame(bytes.data(), uint32_t(bytes.size()), got).Ok());
            ++frames;
        }
    });
    for (int k = 0; k < 40 && !::testing::Test::HasFailure(); ++k) open(3);
    opening = false;
    stream.join();
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(source.Stop().Ok());
}

TEST(DirectoryHoldTest, BoardsOfAProcessComeFromOneDirectory) {
    const std::string directory = std::getenv("ZEP3D_DEVICE_DIR");
    const auto in = [](std::string folder) {
        DirectoryRequest request;
        request.deviceDir = std::move(folder);
        return request;
    };
    DirectoryRefusal refusal{};
    std::string message;
    auto first = HoldDirectory(in(directory), refusal, message);
    ASSERT_NE(first, nullptr) << message;
    auto same = HoldDirectory({}, refusal, message);
    EXPECT_NE(same, nullptr) << message;
    EXPECT_EQ(HoldDirectory(in(directory + "/elsewhere"), refusal, message), nullptr);
    EXPECT_EQ(refusal, DirectoryRefusal::kOtherDirectory);
    EXPECT_NE(message.find("already"), std::string::npos);
    first.reset();
    same.reset();
    EXPECT_NE(HoldDirectory(in(directory), refusal, message), nullptr) << message;
}

}  // namespace
}  // namespace zep3d::client
