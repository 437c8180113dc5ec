// SPDX-License-Identifier: LGPL-2.1-or-later
// A minute of a 640 x 480 board at 30 frames a second, recorded as H.264 (fed as fast as the
// encoder takes it, with the board's timestamps), reads back at the board's size with every frame.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "tests/unit/viewer/record/read_back.h"
#include "viewer/record/frame_recorder.h"

namespace zep3d::viewer::record {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FrameRecorderMinuteTest, SixtySecondsReadBackWithinOnePercent) {
    std::string pattern = (fs::temp_directory_path() / "zep-record-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    RecordingSettings settings;
    settings.path = (folder / "minute.mkv").string();
    settings.format = RecordingFormat::kH264;
    settings.width = 640;
    settings.height = 480;
    std::string error;
    auto recorder = FrameRecorder::Start(settings, error);
    ASSERT_TRUE(recorder) << error;
    std::vector<std::uint8_t> frame(640 * 480 * 2);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kFrames = 60 * 30;
    for (int i = 0; i < kFrames; ++i) {
        frame[static_cast<std::size_t>(i) % frame.size()] = 255;  // every frame differs a little
        while (!recorder->HasRoom()) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(recorder->Push(frame.data(), 640, 480, frame.size(),
                                   start + std::chrono::microseconds(i * 33333)));
    }
    ASSERT_TRUE(recorder->Finish(error, 60s)) << error;

    const test::ReadBack back = test::ReadRecording(settings.path);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 480);
    EXPECT_NEAR(back.seconds, 60.0, 0.6);
    EXPECT_NEAR(static_cast<double>(back.frames), kFrames, kFrames / 100.0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace zep3d::viewer::record
