// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream's read recipe over a scripted export table: which reads reset the port,
// the zero-size header, the frame-state poll's pauses and endings, and the drain.
#include "client/monitor_stream.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zep3d::client {
namespace {

// What the scripted build answers and what it was asked; one script at a time.
struct Script {
    std::deque<uint32_t> states;  // GetStatus2, in turn; ZEP3D_FRAME_STATE_WAITING when empty
    uint32_t statusResult = ZEP3D_OK;
    uint32_t frameResult = ZEP3D_OK;
    int64_t frameShortBy = 0;  // bytes MonGetFrame leaves out of the request
    // 64 times 2 at two bytes each gives the 256 bytes that the drain is expected to ask for.
    ZEP3D_FRAME_HEADER header{0, 0, 0, 0, 0, 0, 64, 2, 3000, 0};
    // Each fake logs its call here, so comparing the whole list checks the order and also that
    // nothing else was called.
    std::vector<std::string> calls;
};
// The export table holds plain function pointers, which cannot carry a test object, so the fakes
// reach the current script through this pointer. The fixture sets it before each test and clears
// it afterwards.
Script* script = nullptr;

uint32_t GetStatus2(uint32_t* state) {
    script->calls.push_back("GetStatus2");
    *state = ZEP3D_FRAME_STATE_WAITING;
    // An empty queue leaves the waiting state in place, so a poll without a scripted ready frame
    // ends only through its control or a failed result.
    if (!script->states.empty()) {
        *state = script->states.front();
        script->states.pop_front();
    }
    return script->statusResult;
}
uint32_t MonGetHeader(ZEP3D_FRAME_HEADER* header) {
    script->calls.push_back("MonGetHeader");
    *header = script->header;
    return ZEP3D_OK;
}
// Reports a length without touching the buffer: 256 asked with frameShortBy 64 gives 192, and with
// frameShortBy 256 gives 0.
uint32_t MonGetFrame(void*, uint32_t size, uint32_t* got) {
    script->calls.push_back("MonGetFrame(" + std::to_string(size) + ")");
    *got = static_cast<uint32_t>(size - script->frameShortBy);
    return script->frameResult;
}
uint32_t BusReset() {
    script->calls.push_back("BusReset");
    return ZEP3D_OK;
}
uint32_t SetParam(ZEP3D_PARAM* p) {
    // The check goes into the logged name, so an expected "SetParam(zeros)" also proves that the
    // mask and all five values were cleared.
    const bool zeros = p->Mask == 0 && p->Value1 == 0 && p->Value2 == 0 && p->Value3 == 0 &&
                       p->Value4 == 0 && p->Value5 == 0;
    script->calls.push_back(zeros ? "SetParam(zeros)" : "SetParam");
    return ZEP3D_OK;
}
uint32_t MonStop() {
    script->calls.push_back("MonStop");
    return ZEP3D_OK;
}

// Members not named here keep their defaults, so a stream that starts to use another export needs
// a fake added to this table.
constexpr Library kScripted = {.slot = 1,
                               .BusReset = BusReset,
                               .GetStatus2 = GetStatus2,
                               .SetParam = SetParam,
                               .MonStop = MonStop,
                               .MonGetHeader = MonGetHeader,
                               .MonGetFrame = MonGetFrame};

class MonitorStreamTest : public ::testing::Test {
protected:
    void SetUp() override { script = &script_; }
    void TearDown() override { script = nullptr; }
    // Tests restart it by assigning Script{} in place, which keeps the global pointer valid and
    // drops the calls logged so far.
    Script script_;
};

// Counts pauses; gives up after `rounds` rounds of a wait; a pause may be cancelled.
class CountingControl final : public StreamControl {
public:
    explicit CountingControl(int rounds, bool cancelPauses = false)
        : rounds_(rounds), cancelPauses_(cancelPauses) {}
    // Records the pause without sleeping, so the tests take no real time. False tells the stream
    // that the pause was cancelled.
    bool Pause(std::chrono::milliseconds pause) override {
        pauses.push_back(pause);
        return !cancelPauses_;
    }
    // With rounds 3 the first three calls answer false and the fourth true.
    bool GiveUp() override { return rounds_-- <= 0; }
    void NotReady() override { ++notReady; }
    std::vector<std::chrono::milliseconds> pauses;
    int notReady = 0;

private:
    int rounds_;
    bool cancelPauses_;
};

TEST_F(MonitorStreamTest, AFrameReadThatFailsOrBringsAnotherLengthResetsThePort) {
    struct Case {
        const char* name;
        uint32_t result;
        int64_t shortBy;
        StreamOutcome outcome;
        std::vector<std::string> calls;
    };
    // The short read returns ZEP3D_OK with 192 of 256 bytes, so only the outcome shows the
    // trouble. The failed read is short as well, but its result is judged before its length.
    const Case cases[] = {
        {"whole", ZEP3D_OK, 0, StreamOutcome::kOk, {"MonGetFrame(256)"}},
        {"short", ZEP3D_OK, 64, StreamOutcome::kWrongLength, {"MonGetFrame(256)", "BusReset"}},
        {"failed",
         ZEP3D_ERR_DEVICE | 0x12,
         256,
         StreamOutcome::kFailed,
         {"MonGetFrame(256)", "BusReset"}},
    };
    const MonitorStream stream(kScripted, MonitorPolicy{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_ = Script{};
        script_.frameResult = c.result;
        script_.frameShortBy = c.shortBy;
        std::vector<uint8_t> buffer(256);
        uint32_t got = 0;
        StreamControl plain;
        const StreamStep step = stream.ReadFrame(buffer.data(), 256, got, plain);
        EXPECT_EQ(step.outcome, c.outcome);
        EXPECT_EQ(step.result, c.result);
        EXPECT_EQ(script_.calls, c.calls);
    }
}

// The header call itself succeeds; the zero size alone sets off the recovery, with the reset
// before the cleared parameters.
TEST_F(MonitorStreamTest, AZeroSizeHeaderResetsThePortAndClearsTheParameters) {
    script_.header.MonSizeH = 0;
    const MonitorStream stream(kScripted, MonitorPolicy{});
    ZEP3D_FRAME_HEADER header{};
    StreamControl plain;
    EXPECT_EQ(stream.ReadHeader(header, plain).outcome, StreamOutcome::kZeroSize);
    EXPECT_EQ(script_.calls,
              (std::vector<std::string>{"MonGetHeader", "BusReset", "SetParam(zeros)"}));
}

TEST_F(MonitorStreamTest, TheFramePollPausesOnlyWithAPauseAndEndsAsTheControlSays) {
    using std::chrono::milliseconds;
    {
        SCOPED_TRACE("back to back until ready");
        // Two states that are not ready give two NotReady calls, and the third poll ends the wait.
        script_.states = {1, 1, ZEP3D_FRAME_STATE_READY};
        CountingControl control(10);
        EXPECT_TRUE(MonitorStream(kScripted, MonitorPolicy{}).WaitForFrame(control).Ok());
        EXPECT_TRUE(control.pauses.empty());
        EXPECT_EQ(control.notReady, 2);
    }
    {
        SCOPED_TRACE("paused polls until the control gives up");
        script_ = Script{};
        CountingControl control(3);
        // The pauses recorded below are 1 ms, so the second policy value is the one between polls.
        const MonitorStream stream(kScripted, MonitorPolicy{milliseconds{100}, milliseconds{1}});
        EXPECT_EQ(stream.WaitForFrame(control).outcome, StreamOutcome::kGaveUp);
        EXPECT_EQ(control.pauses, std::vector<milliseconds>(3, milliseconds{1}));
        // GiveUp is asked before each poll: three rounds give three polls and three pauses, and
        // the fourth question ends the wait without a further poll.
        EXPECT_EQ(script_.calls.size(), 3u);
    }
    {
        SCOPED_TRACE("a cancelled pause");
        script_ = Script{};
        CountingControl control(10, /*cancelPauses=*/true);
        const MonitorStream stream(kScripted, MonitorPolicy{milliseconds{100}, milliseconds{1}});
        EXPECT_EQ(stream.WaitForFrame(control).outcome, StreamOutcome::kCancelled);
        // The wait ends at the cancelled pause, with no second poll, although the control had
        // rounds left.
        EXPECT_EQ(script_.calls.size(), 1u);
    }
    {
        SCOPED_TRACE("a failed poll");
        script_ = Script{};
        script_.statusResult = ZEP3D_ERR_DEVICE;
        CountingControl control(10);
        const StreamStep step = MonitorStream(kScripted, MonitorPolicy{}).WaitForFrame(control);
        EXPECT_EQ(step.outcome, StreamOutcome::kFailed);
        // The poll's own result is passed on unchanged beside the outcome.
        EXPECT_EQ(step.result, ZEP3D_ERR_DEVICE);
    }
}

TEST_F(MonitorStreamTest, TheDrainFetchesWaitingFramesAndStopsAtTheFirstBadOne) {
    const MonitorStream stream(kScripted, MonitorPolicy{});
    StreamControl plain;
    // A state of 0 after two ready frames ends the drain with true. Each frame is read by its
    // header first, which gives the size to ask for.
    script_.states = {ZEP3D_FRAME_STATE_READY, ZEP3D_FRAME_STATE_READY, 0};
    EXPECT_TRUE(stream.Drain(4, 4096, plain));
    EXPECT_EQ(script_.calls, (std::vector<std::string>{
                                 "GetStatus2", "MonGetHeader", "MonGetFrame(256)", "GetStatus2",
                                 "MonGetHeader", "MonGetFrame(256)", "GetStatus2"}));

    script_ = Script{};
    // The second ready state must stay unread: after the short frame the port is reset and no
    // further poll follows.
    script_.states = {ZEP3D_FRAME_STATE_READY, ZEP3D_FRAME_STATE_READY};
    script_.frameShortBy = 64;  // the rest of a frame would be read as the next one
    EXPECT_FALSE(stream.Drain(4, 4096, plain));
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"GetStatus2", "MonGetHeader",
                                                       "MonGetFrame(256)", "BusReset"}));

    script_ = Script{};
    script_.states = {ZEP3D_FRAME_STATE_READY};
    script_.header.MonSizeW = 8192;  // larger than the caller takes: not read
    EXPECT_FALSE(stream.Drain(4, 4096, plain));
    // Refusing an oversized frame takes no frame read and no port reset, unlike a short one.
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"GetStatus2", "MonGetHeader"}));
}

}  // namespace
}  // namespace zep3d::client
