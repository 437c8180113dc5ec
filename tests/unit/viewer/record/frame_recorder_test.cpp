// SPDX-License-Identifier: LGPL-2.1-or-later
// The recorder: raw 4:2:2 frames come back byte for byte from the Matroska file; a file that
// cannot be made fails the start; a full queue drops frames and counts them.
#include "viewer/record/frame_recorder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "tests/unit/viewer/record/read_back.h"

namespace zep3d::viewer::record {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the recorder into a fresh folder for each test and checks its counters against what the
// finished file holds. Frames are pushed with timestamps counted from one start time, Finish
// closes the file, and only then is it read back. The folder and all recordings in it go when the
// test ends.
class FrameRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zep-record-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(FrameRecorderTest, RawFramesComeBackLosslessly) {
    RecordingSettings settings;
    settings.path = (folder_ / "raw.mkv").string();
    // The format is not set, so the test also pins the default one: it must keep the bytes
    // unchanged.
    settings.width = 64;
    settings.height = 48;
    std::string error;
    auto recorder = FrameRecorder::Start(settings, error);
    ASSERT_TRUE(recorder) << error;
    std::vector<std::uint8_t> frame(64 * 48 * 2);
    // Seven is odd, so the values repeat only after 256 bytes, two rows of 128. A shift by a byte
    // or by one row shows up in the comparison.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(recorder->Push(frame.data(), 64, 48, frame.size(), start + i * 33ms));
    }
    // A frame of another size is dropped, and counted.
    EXPECT_FALSE(recorder->Push(frame.data(), 32, 48, frame.size(), start + 400ms));
    ASSERT_TRUE(recorder->Finish(error)) << error;
    EXPECT_EQ(recorder->FramesQueued(), 10u);
    EXPECT_EQ(recorder->FramesDropped(), 1u);
    // Once Finish has succeeded, nothing may be left under the temporary name.
    EXPECT_FALSE(fs::exists(settings.path + ".part"));

    const test::ReadBack back = test::ReadRecording(settings.path);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    // Eleven pushes, ten frames: the 32 pixel wide one must not reach the file.
    EXPECT_EQ(back.frames, 10u);
    EXPECT_EQ(back.firstFrame, frame);
}

TEST_F(FrameRecorderTest, AFileThatCannotBeMadeFailsTheStart) {
    RecordingSettings settings;
    // The folder "missing" is never made, so the file cannot be created in it.
    settings.path = (folder_ / "missing" / "x.mkv").string();
    settings.width = 64;
    settings.height = 48;
    std::string error;
    EXPECT_FALSE(FrameRecorder::Start(settings, error));
    EXPECT_NE(error, "");
    settings.path = (folder_ / "odd.mkv").string();
    settings.width = 63;  // 4:2:2 needs pairs of pixels
    EXPECT_FALSE(FrameRecorder::Start(settings, error));
}

TEST_F(FrameRecorderTest, AFullQueueDropsInsteadOfWaiting) {
    RecordingSettings settings;
    settings.path = (folder_ / "full.mkv").string();
    settings.format = RecordingFormat::kH264;
    settings.width = 640;
    settings.height = 480;
    // 2 bytes a pixel make 614400 bytes a frame, so the limit is 1228800.
    settings.queueBytes = 2 * 640 * 480 * 2;  // room for two frames
    std::string error;
    auto recorder = FrameRecorder::Start(settings, error);
    ASSERT_TRUE(recorder) << error;
    std::vector<std::uint8_t> frame(640 * 480 * 2, 128);
    const auto start = std::chrono::steady_clock::now();
    // The loop never asks HasRoom, so frames arrive faster than the encoder empties the queue.
    for (int i = 0; i < 200; ++i) {
        (void)recorder->Push(frame.data(), 640, 480, frame.size(), start + i * 33ms);
    }
    ASSERT_TRUE(recorder->Finish(error)) << error;
    EXPECT_EQ(recorder->FramesQueued() + recorder->FramesDropped(), 200u);
    EXPECT_GT(recorder->FramesDropped(), 0u);
    const test::ReadBack back = test::ReadRecording(settings.path);
    ASSERT_EQ(back.error, "");
    // A queued frame is a promise: each one must be in the file, and no dropped one.
    EXPECT_EQ(back.frames, recorder->FramesQueued());
}

}  // namespace
}  // namespace zep3d::viewer::record
