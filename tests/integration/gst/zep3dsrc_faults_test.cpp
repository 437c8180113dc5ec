// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3dsrc when things go wrong: boards that are absent or one too many, faults mid-stream
// that end in an error naming the board, bad frames dropped with a warning, a stalled board
// that still lets the pipeline stop, and a hundred start/stop cycles that leave nothing behind.
#include <dirent.h>

#include <thread>

#include "gst_harness.h"
#include "wire/board_protocol.h"

namespace zep3d::gst::test {
namespace {

class Zep3dSrcFaults : public GstPipelineTest {
protected:
    // Plays `description` and waits for the first frame of appsink "out".
    void Stream(const std::string& description) {
        Parse(description);
        ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
        SampleRef first(Pull("out"));
        ASSERT_TRUE(first);
    }
};

// Stopping never waits long for a board, whatever it does.
constexpr auto kStopBound = 10s;

TEST_F(Zep3dSrcFaults, BoardsThatCannotBeOpenedFailTheStateChangeWithTheirReason) {
    Serve({BoardOf(1, 160, 120, 3000), BoardOf(2, 160, 120, 3000), BoardOf(3, 160, 120, 3000),
           BoardOf(4, 160, 120, 3000), BoardOf(5, 160, 120, 3000)});
    struct Case {
        const char* pipeline;
        const char* words;
    };
    const Case cases[] = {
        {"zep3dsrc board=9 ! fakesink", "No board 9 in"},
        {"zep3dsrc position=7 ! fakesink", "No board at position 7 in"},
        {"zep3dsrc board=1 ! fakesink zep3dsrc board=1 ! fakesink", "board 1 of"},
        {"zep3dsrc board=1 ! fakesink zep3dsrc board=2 ! fakesink zep3dsrc board=3 ! fakesink "
         "zep3dsrc board=4 ! fakesink zep3dsrc board=5 ! fakesink",
         "the four library builds of this process drive four boards already"},
        {"zep3dsrc class=single-pair ! fakesink", "No board of class single-pair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipeline);
        Parse(c.pipeline);
        EXPECT_EQ(Play(), GST_STATE_CHANGE_FAILURE);
        const std::optional<std::string> error = NextMessage(GST_MESSAGE_ERROR);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(c.words), std::string::npos) << *error;
        Stop();
    }
    // Every build was given back: four boards stream at once.
    Stream(
        "zep3dsrc board=1 ! appsink name=out sync=false max-buffers=1 drop=true "
        "zep3dsrc board=2 ! fakesink zep3dsrc board=3 ! fakesink zep3dsrc board=4 ! fakesink");
}

TEST_F(Zep3dSrcFaults, AFaultMidStreamPostsAnErrorNamingTheBoardAndTheFailure) {
    struct Case {
        const char* name;
        std::function<void(sim::Simulator&)> inject;
        const char* words;
    };
    const Case cases[] = {
        {"unplugged", [](sim::Simulator& s) { s.Unplug(0); }, "No such device"},
        {"refusing", [](sim::Simulator& s) { s.Refuse(0, wire::kGetStatus2, 0x8001); },
         "refused (status 0x00008001)"},
        {"stalled", [](sim::Simulator& s) { s.Stall(0); }, "stopped answering"},
        {"stalled in a frame", [](sim::Simulator& s) { s.StallFrame(0); }, "stopped answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve({BoardOf(3, 320, 240, 6000)});
        Stream("zep3dsrc timeout=1 ! appsink name=out sync=false max-buffers=1 drop=true");
        c.inject(*simulator_);
        const std::optional<std::string> error = NextMessage(GST_MESSAGE_ERROR);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("board 3"), std::string::npos) << *error;
        EXPECT_NE(error->find(c.words), std::string::npos) << *error;
        EXPECT_LT(Stop(), kStopBound);
    }
}

TEST_F(Zep3dSrcFaults, NullWhileTheBoardStallsReturnsWithinABound) {
    for (const bool inFrame : {false, true}) {
        SCOPED_TRACE(inFrame ? "stalled in a frame" : "stalled");
        Serve({BoardOf(1, 640, 480, 6000)});
        // No time-out: only the state change can end the wait.
        Stream("zep3dsrc timeout=0 ! appsink name=out sync=false max-buffers=1 drop=true");
        if (inFrame) {
            simulator_->StallFrame(0);
        } else {
            simulator_->Stall(0);
        }
        std::this_thread::sleep_for(300ms);  // the element is stuck on the board by now
        EXPECT_LT(Stop(), kStopBound);
    }
}

TEST_F(Zep3dSrcFaults, AFlushFreesAWaitOnAStalledBoardAndTheStreamGoesOn) {
    Serve({BoardOf(1, 320, 240, 3000)});
    Stream("zep3dsrc name=src timeout=0 ! appsink name=out sync=false max-buffers=1 drop=true");
    simulator_->Stall(0);
    std::this_thread::sleep_for(300ms);  // the element waits on the board by now
    // A flush (as a flushing seek makes one) returns once create has left: FLUSH_START waits
    // for nothing, FLUSH_STOP for the streaming thread.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(gst_element_send_event(Element("src"), gst_event_new_flush_start()));
    EXPECT_TRUE(gst_element_send_event(Element("src"), gst_event_new_flush_stop(TRUE)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kStopBound);
    simulator_->Release(0);
    // The aborted exchange may cost a frame or two (dropped with a warning); then frames flow.
    for (int i = 0; i < 3; ++i) {
        SampleRef sample(Pull("out"));
        ASSERT_TRUE(sample);
    }
    EXPECT_FALSE(NextMessage(GST_MESSAGE_ERROR, 0s).has_value());
}

TEST_F(Zep3dSrcFaults, BadFramesAreDroppedWithAWarningAndTheStreamGoesOn) {
    struct Case {
        const char* name;
        std::function<void(sim::Simulator&)> inject;
        const char* words;
        guint64 dropped;
    };
    const Case cases[] = {
        {"zero-size header", [](sim::Simulator& s) { s.ZeroHeader(0); },
         "frame header of size 0 x 0", 0},
        {"short frame", [](sim::Simulator& s) { s.ShortFrame(0, 1000); }, "bytes for a frame of",
         1},
        // The rest of a long frame comes in place of the next one; the port reset clears it.
        {"long frame", [](sim::Simulator& s) { s.LongFrame(0, 1000); }, "sent 1000 bytes", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve({BoardOf(2, 320, 240, 3000)});
        Stream("zep3dsrc name=src ! appsink name=out sync=false");
        c.inject(*simulator_);
        const std::optional<std::string> warning = NextMessage(GST_MESSAGE_WARNING);
        ASSERT_TRUE(warning.has_value());
        EXPECT_NE(warning->find("board 2"), std::string::npos) << *warning;
        EXPECT_NE(warning->find(c.words), std::string::npos) << *warning;
        for (int i = 0; i < 3; ++i) {
            SampleRef sample(Pull("out"));
            ASSERT_TRUE(sample);
            EXPECT_EQ(gst_buffer_get_size(sample.Buffer()), 320u * 240 * 2);
        }
        // The board may drop a frame of its own while the element recovers.
        EXPECT_GE(Counter("src", "frames-dropped"), c.dropped);
        EXPECT_FALSE(NextMessage(GST_MESSAGE_ERROR, 0s).has_value());
        Stop();
    }
}

size_t OpenFileCount() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// Under AddressSanitizer, leaks of any cycle show at exit.
TEST_F(Zep3dSrcFaults, AHundredStartStopCyclesLeaveNothingBehind) {
    Serve({BoardOf(1, 160, 120, 20000)});
    const auto cycle = [this] {
        Parse("zep3dsrc ! appsink name=out sync=false max-buffers=1 drop=true");
        ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
        SampleRef sample(Pull("out"));
        ASSERT_TRUE(sample);
        Stop();
    };
    cycle();  // the first one loads what stays loaded
    const size_t files = OpenFileCount();
    for (int i = 0; i < 100; ++i) {
        cycle();
        if (HasFatalFailure()) return;
    }
    // Connections of the simulator close on threads of their own: allow a few in flight, far
    // below one per cycle.
    EXPECT_LT(OpenFileCount(), files + 10);
}

}  // namespace
}  // namespace zep3d::gst::test
