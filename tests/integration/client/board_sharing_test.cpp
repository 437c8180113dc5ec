// SPDX-License-Identifier: LGPL-2.1-or-later
// A board streamed through one library build while another build of this process, or another
// process through the same build or another one, asks about it: status records, sensor
// register reads, listings. Every answer is the board's, and the stream loses no frame beyond
// those the board reports dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "board_asker.h"
#include "boardsim/simulator.h"
#include "client/board_session.h"
#include "client/frame_source.h"
#include "client/register_block.h"

namespace zep3d::client::test {
namespace {

namespace sim = zep3d::boardsim;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBoard = 1;
constexpr auto kAsking = 2000ms;

// Frames that carry their index in their first and last eight bytes.
class IndexedPattern : public sim::FramePattern {
public:
    void Prepare(const sim::FrameGeometry& geometry) override { bytes_ = geometry.Bytes(); }
    void Render(uint64_t index, sim::FrameImage& frame) override {
        frame.bytes.resize(bytes_);
        std::memcpy(frame.bytes.data(), &index, 8);
        std::memcpy(frame.bytes.data() + bytes_ - 8, &index, 8);
        frame.index = int64_t(index);
    }

private:
    size_t bytes_ = 0;
};

struct StreamFigures {
    int frames = 0;
    int torn = 0;      // first and last index differ
    int64_t lost = 0;  // frames missing beyond those the headers report dropped
    std::string failed;
};

// Streams board kBoard through `library` until `until`, checking every frame.
StreamFigures Stream(BoardSession& session, Clock::time_point until) {
    StreamFigures figures;
    FrameSource source(session, FrameSourcePolicy{}, 5s);
    ZEP3D_STATUS status{};
    if (!source.Start(status).Ok()) {
        figures.failed = "the stream did not start";
        return figures;
    }
    std::vector<uint8_t> bytes(FrameRequest(FrameBytes(status.OrgSizeW, status.OrgSizeH)));
    const size_t length = size_t(FrameBytes(status.OrgSizeW, status.OrgSizeH));
    int64_t last = -1;
    while (Clock::now() < until && figures.failed.empty()) {
        ZEP3D_FRAME_HEADER header{};
        uint32_t got = 0;
        if (!source.WaitForFrame().Ok() || !source.ReadHeader(header).Ok() ||
            !source.ReadFrame(bytes.data(), uint32_t(bytes.size()), got).Ok()) {
            figures.failed = "a frame failed after " + std::to_string(figures.frames);
            break;
        }
        int64_t first = 0, end = 0;
        std::memcpy(&first, bytes.data(), 8);
        std::memcpy(&end, bytes.data() + length - 8, 8);
        figures.torn += first != end;
        if (last >= 0) figures.lost += first - last - 1 - int64_t(header.Dropped);
        last = first;
        ++figures.frames;
    }
    (void)source.Stop();
    return figures;
}

// The asker in a process of its own, through build `slot`.
std::future<Answers> AskElsewhere(int slot, Question question) {
    const char* names[] = {"status", "register", "listing"};
    const std::string command = std::string(ZEP3D_BOARD_ASKER) + " " + std::to_string(slot) + " " +
                                names[int(question)] + " " + std::to_string(kBoard) + " " +
                                std::to_string(kAsking.count());
    return std::async(std::launch::async, [command] {
        Answers answers;
        FILE* pipe = popen(command.c_str(), "r");
        char line[512] = {};
        if (pipe == nullptr || std::fgets(line, sizeof line, pipe) == nullptr) {
            answers.wrong = 1;
            answers.first = "the asker said nothing";
        } else {
            char first[400] = {};
            std::sscanf(line, "asked %d wrong %d %399[^\n]", &answers.asked, &answers.wrong, first);
            answers.first = first;
        }
        if (pipe != nullptr) pclose(pipe);
        return answers;
    });
}

TEST(BoardSharing, AnswersStayTheBoardsAndTheStreamWhole) {
    struct Where {
        const char* name;
        int streamSlot;
        int askSlot;
        bool otherProcess;
    };
    const Where places[] = {
        {"two builds in one process", 2, 1, false},
        {"two processes on one build", 1, 1, true},
        {"two processes on two builds", 2, 1, true},
    };
    const std::pair<Question, const char*> questions[] = {
        {Question::kStatus, "status"},
        {Question::kRegister, "register reads"},
        {Question::kListing, "listing"},
    };
    const Library* libraries[] = {&Slot1Library(), &Slot2Library()};
    for (const Where& where : places) {
        for (const auto& [question, asked] : questions) {
            SCOPED_TRACE(std::string(where.name) + ", stream beside " + asked);
            sim::SimulatorOptions options;
            options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
            options.timing = sim::TransferTiming::kUsb2;  // calls take time, as on a real bus
            options.boards.resize(1);
            options.boards[0].number = kBoard;
            options.boards[0].width = 320;
            options.boards[0].height = 240;
            options.pattern = [](unsigned) { return std::make_unique<IndexedPattern>(); };
            sim::Simulator simulator(std::move(options));

            LibraryPool pool({libraries[where.streamSlot - 1]});
            uint32_t result = 0;
            FailureKind failure{};
            auto session =
                BoardSession::Open(pool, {.boardNumber = kBoard}, SessionLimits{}, result, failure);
            ASSERT_NE(session, nullptr) << Describe(result);
            const uint8_t value = kSensorValue;
            ASSERT_EQ(
                WriteRegisters(session->GetLibrary(), kSensorSlave,
                               RegisterAddressBytes(kSensorRegister, true), std::span(&value, 1)),
                ZEP3D_OK);

            const auto until = Clock::now() + kAsking + 300ms;
            std::future<StreamFigures> stream =
                std::async(std::launch::async, [&] { return Stream(*session, until); });
            std::this_thread::sleep_for(200ms);  // the stream runs first
            Answers answers;
            if (where.otherProcess) {
                answers = AskElsewhere(where.askSlot, question).get();
            } else {
                answers = Ask(*libraries[where.askSlot - 1], question, kBoard, kAsking);
            }
            const StreamFigures figures = stream.get();
            // Enough of both to have met (2 s of a 30 frames/s stream beside the questions); the
            // bounds are low so that a loaded machine, which slows both, does not fail them.
            EXPECT_GT(answers.asked, 3);
            EXPECT_EQ(answers.wrong, 0)
                << "of " << answers.asked << "; the first: " << answers.first;
            EXPECT_EQ(figures.failed, "");
            EXPECT_GT(figures.frames, 10);
            EXPECT_EQ(figures.torn, 0);
            EXPECT_EQ(figures.lost, 0) << "frames lost beyond the board's drops";
        }
    }
}

}  // namespace
}  // namespace zep3d::client::test
