// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel controllers of the real library builds over simulated boards in a device directory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "boardsim/simulator.h"
#include "tests/support/message_sink/recording_message_sink.h"
#include "tests/unit/viewer/channel/counting_sleeper.h"
#include "viewer/channel/channel_controller.h"

namespace zep3d::viewer::test {

namespace sim = zep3d::boardsim;

// A frame-wait bound counted in polls (x100), loose enough for a board at 30 frames per second
// however fast its exchanges go, and still an end if no frame comes.
inline constexpr int32_t kFetchBound = 1000;

// The device directory of this test program (ctest gives each program its own).
std::filesystem::path DeviceDirectory();

// Boards with the given numbers at positions 0, 1, ... (640 x 480 unless changed).
std::vector<sim::BoardConfig> BoardsNumbered(std::initializer_list<uint32_t> numbers);

class SimHarness : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the simulator with `boards`.
    void Serve(std::vector<sim::BoardConfig> boards);
    // The controller of `slot` over that slot's library build (one per slot and test), with
    // its board number set to the slot.
    ChannelController& Controller(int slot);
    // Opens the slot, waits for the picture and starts the stream.
    void StartStreaming(ChannelController& controller);
    // What monitoring stop does, then a fresh open, start and one frame: the slot still works.
    void ExpectUsableAfterwards(ChannelController& controller);
    void SetCameraPower(unsigned position, bool on);

    std::unique_ptr<sim::Simulator> simulator_;
    RecordingMessageSink sink_;
    CountingSleeper sleeper_;

private:
    std::unique_ptr<ChannelController> controllers_[4];
};

}  // namespace zep3d::viewer::test
