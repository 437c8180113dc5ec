// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3dsrc streaming simulated boards: caps of both byte orders, colours as the viewer converts
// them, two boards at once, a size change mid-stream, dropped frames marked as discontinuities.
#include <filesystem>

#include "client/library.h"
#include "gst_harness.h"
#include "picture/colour_conversion.h"

namespace zep3d::gst::test {
namespace {

class Zep3dSrcStream : public GstPipelineTest {};

TEST_F(Zep3dSrcStream, CapsFollowTheFrameHeaderAndThePictureType) {
    struct Case {
        sim::PixelLayout layout;
        const char* pictureType;
        uint32_t fpsCentis;
        const char* format;
        int fpsNumerator, fpsDenominator;
    };
    const Case cases[] = {
        {sim::PixelLayout::kUyvy, "uyvy", 3000, "UYVY", 30, 1},
        {sim::PixelLayout::kUyvy, "uyvy-16", 2500, "UYVY", 25, 1},
        {sim::PixelLayout::kYuy2, "yuy2", 1500, "YUY2", 15, 1},
        {sim::PixelLayout::kYuy2, "yuy2-16", 2997, "YUY2", 2997, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictureType);
        Serve({BoardOf(1, 320, 240, c.fpsCentis, c.layout)});
        Parse(std::string("zep3dsrc name=src picture-type=") + c.pictureType +
              " ! appsink name=out sync=false");
        ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
        GstClockTime previous = GST_CLOCK_TIME_NONE;
        for (int i = 0; i < 3; ++i) {
            SampleRef sample(Pull("out"));
            ASSERT_TRUE(sample);
            EXPECT_EQ(sample.String("format"), c.format);
            EXPECT_EQ(sample.Int("width"), 320);
            EXPECT_EQ(sample.Int("height"), 240);
            EXPECT_EQ(sample.String("colorimetry"), "1:4:0:0");  // full range, BT.601
            int numerator = 0, denominator = 0;
            gst_structure_get_fraction(sample.Caps(), "framerate", &numerator, &denominator);
            EXPECT_EQ(numerator, c.fpsNumerator);
            EXPECT_EQ(denominator, c.fpsDenominator);
            EXPECT_EQ(gst_buffer_get_size(sample.Buffer()), 320u * 240 * 2);
            const GstClockTime pts = GST_BUFFER_PTS(sample.Buffer());
            ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(pts));
            if (GST_CLOCK_TIME_IS_VALID(previous)) {
                EXPECT_GT(pts, previous);
            }
            previous = pts;
        }
        EXPECT_GE(Counter("src", "frames-delivered"), 3u);
        Stop();
    }
}

// A still picture: luma runs along each row, chroma is the same along a row and changes from
// row to row, so no chroma filter can blur it.
class RowChromaPattern final : public sim::FramePattern {
public:
    static uint8_t Y(uint32_t x, uint32_t y) { return uint8_t(x * 5 + y * 3); }
    static uint8_t U(uint32_t y) { return uint8_t(y * 37); }
    static uint8_t V(uint32_t y) { return uint8_t(y * 91 + 50); }

    void Prepare(const sim::FrameGeometry& geometry) override {
        const uint32_t width = geometry.window.width;
        const uint32_t height = geometry.window.height;
        base_.assign(geometry.Bytes(), 0);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x + 1 < width; x += 2) {
                uint8_t* group = &base_[(size_t(y) * width + x) * 2];
                group[0] = U(y);  // U Y0 V Y1
                group[1] = Y(x, y);
                group[2] = V(y);
                group[3] = Y(x + 1, y);
            }
        }
    }
    void Render(uint64_t index, sim::FrameImage& frame) override {
        frame.bytes = base_;
        frame.index = int64_t(index);
    }

private:
    std::vector<uint8_t> base_;
};

TEST_F(Zep3dSrcStream, PicturesThroughVideoconvertHaveTheViewersColours) {
    constexpr uint32_t kWidth = 320, kHeight = 96;
    Serve({BoardOf(1, kWidth, kHeight, 3000)},
          [](unsigned) { return std::make_unique<RowChromaPattern>(); });
    const std::filesystem::path folder =
        std::filesystem::path(std::getenv("ZEP3D_DEVICE_DIR")) / "pictures";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Parse("zep3dsrc num-buffers=3 ! videoconvert ! pngenc ! multifilesink location=" +
          (folder / "frame%02d.png").string());
    ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(NextMessage(GST_MESSAGE_EOS).has_value());

    Parse("filesrc location=" + (folder / "frame02.png").string() +
          " ! pngdec ! videoconvert ! video/x-raw,format=RGB ! appsink name=out");
    ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
    SampleRef sample(Pull("out"));
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample.Int("width"), int(kWidth));
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(sample.Buffer(), &map, GST_MAP_READ));
    const size_t stride = (kWidth * 3 + 3) / 4 * 4;
    int worst = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t bgr[3];
            zep3d::picture::StoreBgrPixel(zep3d::picture::StandardConversionTables(), bgr,
                                          RowChromaPattern::Y(x, y) * 100000,
                                          RowChromaPattern::U(y), RowChromaPattern::V(y));
            const uint8_t* rgb = map.data + y * stride + x * 3;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(rgb[c] - bgr[2 - c]));
        }
    }
    gst_buffer_unmap(sample.Buffer(), &map);
    EXPECT_LE(worst, 2) << "largest difference from the viewer's conversion in any channel";
}

TEST_F(Zep3dSrcStream, PausingStopsTheBoardsStreamAndPlayingStartsItAgain) {
    Serve({BoardOf(1, 320, 240, 6000)});
    Parse("zep3dsrc name=src ! appsink name=out sync=false max-buffers=1 drop=true");
    const auto streaming = [this] {
        return simulator_->GetBoard(0).WithModel(
            [](sim::BoardModel& model) { return model.Stream().Running(); });
    };
    EXPECT_EQ(gst_element_set_state(pipeline_, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    EXPECT_FALSE(streaming());  // open, not streaming
    for (int round = 0; round < 2; ++round) {
        ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
        SampleRef sample(Pull("out"));
        ASSERT_TRUE(sample);
        EXPECT_TRUE(streaming());
        EXPECT_NE(gst_element_set_state(pipeline_, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
        EXPECT_NE(gst_element_get_state(pipeline_, nullptr, nullptr, GST_SECOND * 10),
                  GST_STATE_CHANGE_FAILURE);
        EXPECT_FALSE(streaming());
    }
}

TEST_F(Zep3dSrcStream, TwoBoardsInOnePipelineStreamSideBySide) {
    Serve({BoardOf(1, 320, 240, 3000), BoardOf(2, 160, 120, 6000)});
    Parse(
        "zep3dsrc name=one board=1 ! appsink name=out1 sync=false "
        "zep3dsrc name=two board=2 ! appsink name=out2 sync=false");
    ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
    for (int i = 0; i < 3; ++i) {
        SampleRef first(Pull("out1"));
        SampleRef second(Pull("out2"));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first.Int("width"), 320);
        EXPECT_EQ(second.Int("width"), 160);
    }
}

// Another program restarts the board's stream with a smaller window, through a build the
// element does not use (it took the lowest free one), in the other open mode: the element holds
// mode 1, which no other build or process may open beside it.
void RestartWithSmallerWindow() {
    const client::Library& other = client::Slot4Library();
    ASSERT_NE(other.Init(), nullptr);
    uint32_t count = 1, id = 0;
    ASSERT_EQ(other.EnumDevice(ZEP3D_MODE_1, &count, &id), ZEP3D_OK);
    other.DeviceSelect(id);
    EXPECT_EQ(other.Open(ZEP3D_MODE_1), ZEP3D_ERR_IN_USE);
    ASSERT_EQ(other.Open(ZEP3D_MODE_2), ZEP3D_OK);
    const ZEP3D_MON_PARAM window{0, 0, 320, 200};
    EXPECT_EQ(other.MonStart(&window), ZEP3D_OK);
    EXPECT_EQ(other.Close(ZEP3D_MODE_2), ZEP3D_OK);
    other.DeviceRelease();
    other.End();
}

TEST_F(Zep3dSrcStream, ASizeChangeMidStreamRenegotiates) {
    Serve({BoardOf(1, 640, 480, 6000)});
    Parse("zep3dsrc name=src ! appsink name=out sync=false");
    // The restart happens on the streaming thread between two frames, so it never lands
    // between a header and its frame (which the board would answer with a refusal).
    int buffers = 0;
    GstPad* pad = gst_element_get_static_pad(Element("src"), "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer count) {
            if (++*static_cast<int*>(count) == 3) RestartWithSmallerWindow();
            return GST_PAD_PROBE_OK;
        },
        &buffers, nullptr);
    gst_object_unref(pad);
    ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 6; ++i) {
        SampleRef sample(Pull("out"));
        ASSERT_TRUE(sample);
        sizes.emplace_back(sample.Int("width"), sample.Int("height"));
        EXPECT_EQ(gst_buffer_get_size(sample.Buffer()),
                  size_t(sizes.back().first) * sizes.back().second * 2);
    }
    const std::vector<std::pair<int, int>> expected = {{640, 480}, {640, 480}, {640, 480},
                                                       {320, 200}, {320, 200}, {320, 200}};
    EXPECT_EQ(sizes, expected);
}

TEST_F(Zep3dSrcStream, FramesTheBoardDropsAreCountedAndMarkADiscontinuity) {
    Serve({BoardOf(1, 160, 120, 10000)});
    // A consumer that holds one buffer and blocks the source while nobody pulls.
    Parse("zep3dsrc name=src ! appsink name=out sync=false max-buffers=1");
    ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
    {
        SampleRef first(Pull("out"));
        ASSERT_TRUE(first);
        EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(first.Buffer(), GST_BUFFER_FLAG_DISCONT));
    }
    std::this_thread::sleep_for(500ms);  // the board keeps one frame and drops the rest
    bool discont = false;
    for (int i = 0; i < 5 && !discont; ++i) {
        SampleRef sample(Pull("out"));
        ASSERT_TRUE(sample);
        discont = GST_BUFFER_FLAG_IS_SET(sample.Buffer(), GST_BUFFER_FLAG_DISCONT);
    }
    EXPECT_TRUE(discont);
    // How many the board dropped depends on how much of the pause it ran in (a busy machine
    // runs it less); that it counted them is what matters.
    EXPECT_GT(Counter("src", "frames-dropped"), 0u);
}

}  // namespace
}  // namespace zep3d::gst::test
