// SPDX-License-Identifier: LGPL-2.1-or-later
// Board model: monitor stream timing, frame header, test pattern and frame faults.
#include <gtest/gtest.h>

#include "model_harness.h"

namespace zep3d::boardsim::test {
namespace {

using namespace wire;

// A pattern that stamps the frame index into every byte, to see which frame was sent.
class IndexPattern : public FramePattern {
public:
    void Prepare(const FrameGeometry& g) override { size_ = g.Bytes(); }
    void Render(uint64_t index, FrameImage& frame) override {
        frame.bytes.assign(size_, uint8_t(index));
        frame.index = int64_t(index);
    }

private:
    size_t size_ = 0;
};

BoardConfig SmallBoard(uint32_t w, uint32_t h) {
    BoardConfig c;
    c.width = w;
    c.height = h;
    return c;
}

TEST(MonitorStream, FrameStateHeaderAndDropsFollowTheClock) {
    ModelHarness h(SmallBoard(64, 32), std::make_unique<IndexPattern>());
    EXPECT_EQ(h.Send(kGetStatus2).Word(0), 0u);
    h.Send(kMonStart, {0, 0, 2048, 1536});
    EXPECT_EQ(h.Send(kGetStatus2).Word(0), 1u);
    EXPECT_EQ(h.Send(kMonGetHeader).status, 0x12u);  // nothing waiting yet
    h.AdvanceFrames(1.5);
    EXPECT_EQ(h.Send(kGetStatus2).Word(0), 2u);
    h.AdvanceFrames(3);  // three more come due while one waits
    Response header = h.Send(kMonGetHeader, {}, {}, 576);
    ASSERT_EQ(header.bytes.size(), 576u);
    EXPECT_EQ(header.Word(6), 64u);
    EXPECT_EQ(header.Word(7), 32u);
    EXPECT_EQ(header.Word(8), 3000u);
    EXPECT_EQ(header.Word(9), 3u);
    EXPECT_EQ(h.Send(kMonGetFrame).status, 1u);
    std::vector<uint8_t> frame = h.ReadData();
    ASSERT_EQ(frame.size(), 64u * 32 * 2);
    EXPECT_EQ(frame[0], 1);  // the first frame that came due was kept
    EXPECT_EQ(h.Send(kGetStatus2).Word(0), 1u);
    h.AdvanceFrames(1);
    EXPECT_EQ(h.Send(kMonGetHeader, {}, {}, 576).Word(9), 0u);  // counted since the last header
    h.Send(kMonStop);
    EXPECT_EQ(h.Send(kGetStatus2).Word(0), 2u);  // a waiting frame survives the stop
    h.Send(kMonGetFrame);
    EXPECT_EQ(h.ReadData()[0], 5);
    EXPECT_EQ(h.Send(kGetStatus2).Word(0), 0u);
    EXPECT_EQ(h.Send(kMonGetFrame).status, 0x12u);
}

TEST(MonitorStream, CameraPowerOffStopsPictureAndInputSize) {
    ModelHarness h(SmallBoard(64, 32));
    h.Send(kI2COneBlockWrite, {0x08, 2, 0}, {0x20, 0x01});
    h.Send(kMonStart, {0, 0, 64, 32});
    h.AdvanceFrames(5);
    EXPECT_EQ(h.Send(kGetStatus2).Word(0), 1u);
    Response status = h.Send(kGetStatus, {}, {}, 112);
    EXPECT_EQ(status.Word(5), 0u);
    EXPECT_EQ(status.Word(6), 0u);
    h.Send(kI2COneBlockWrite, {0x08, 2, 0}, {0x20, 0x05});
    h.AdvanceFrames(1);
    EXPECT_EQ(h.Send(kGetStatus2).Word(0), 2u);
}

TEST(TestPattern, BarsInBothLayoutsAndAMovingBox) {
    for (PixelLayout layout : {PixelLayout::kUyvy, PixelLayout::kYuy2}) {
        ColourBarPattern p;
        FrameGeometry g{160, 120, Window{0, 0, 160, 120}, layout};
        p.Prepare(g);
        FrameImage a, b;
        p.Render(0, a);
        p.Render(7, b);
        ASSERT_EQ(a.bytes.size(), g.Bytes());
        size_t luma = layout == PixelLayout::kUyvy ? 1 : 0;
        // Row 100 (the grey ramp) has neutral chroma; the first bar (white) is bright.
        const uint8_t* ramp = a.bytes.data() + 100 * 320;
        EXPECT_EQ(ramp[1 - luma], 128);
        EXPECT_GE(a.bytes[60 * 320 + 10 * 2 + luma], 250);
        // The red bar (sixth of eight) has V above U: check pixel 105 of row 30.
        const uint8_t* red = a.bytes.data() + 30 * 320 + 104 * 2;
        uint8_t u = red[layout == PixelLayout::kUyvy ? 0 : 1];
        uint8_t v = red[layout == PixelLayout::kUyvy ? 2 : 3];
        EXPECT_GT(v, 200);
        EXPECT_LT(u, 128);
        // Frames 0 and 7 differ only where the box was or is.
        Window box0 = p.BoxAt(0), box7 = p.BoxAt(7);
        EXPECT_NE(box0, box7);
        size_t differing = 0;
        for (size_t i = 0; i < a.bytes.size(); ++i) differing += a.bytes[i] != b.bytes[i];
        EXPECT_GT(differing, 0u);
        EXPECT_LE(differing, size_t(box0.width) * box0.height * 2);
        // Rendering again from a reused buffer gives the same bytes as from scratch.
        FrameImage fresh;
        p.Render(12, b);
        p.Render(12, fresh);
        EXPECT_EQ(b.bytes, fresh.bytes);
    }
}

TEST(TestPattern, WindowIsClippedToThePicture) {
    EXPECT_EQ(ClipWindow({600, 400, 2048, 1536}, 640, 480), (Window{600, 400, 40, 80}));
    EXPECT_EQ(ClipWindow({700, 0, 10, 10}, 640, 480), (Window{640, 0, 0, 10}));
    ModelHarness h(SmallBoard(64, 32));
    h.Send(kMonStart, {10, 4, 20, 8});
    h.AdvanceFrames(1.5);
    h.Send(kMonGetHeader, {}, {}, 576);
    h.Send(kMonGetFrame);
    EXPECT_EQ(h.ReadData().size(), 20u * 8 * 2);
}

TEST(MonitorStream, FrameFaultsShapeTheNextFrameOnly) {
    ModelHarness h(SmallBoard(64, 32), std::make_unique<IndexPattern>());
    const size_t size = 64 * 32 * 2;
    auto fetch = [&](bool readHeader = true) {
        h.AdvanceFrames(1);
        Response header;
        if (readHeader) header = h.Send(kMonGetHeader, {}, {}, 576);
        h.Send(kMonGetFrame);
        return std::make_pair(header, h.Read(size, wire::driver::kDataIn));  // one read of the size
    };
    h.Send(kMonStart, {0, 0, 64, 32});
    h.model->Faults().zeroHeader = true;
    auto [header, frame] = fetch();
    EXPECT_EQ(header.Word(6), 0u);
    EXPECT_EQ(header.Word(7), 0u);
    EXPECT_EQ(fetch().first.Word(6), 64u);
    using Length = FrameLengthFault::Kind;
    h.model->Faults().frameLengths = {{Length::kShort, 100}};
    EXPECT_EQ(fetch().second.size(), size - 100);
    h.model->Faults().frameLengths = {{Length::kLong, 64}};
    EXPECT_EQ(fetch().second.size(), size);  // the extra bytes stay in the pipe
    EXPECT_EQ(h.ReadData().size(), 64u);
    // A short and a long frame fault waiting together shape two frames: a frame short by 100
    // and filled up with stale bytes would have the announced length, and a host could not
    // tell it from a whole frame.
    h.model->Faults().frameLengths = {{Length::kShort, 100}, {Length::kLong, 300}};
    EXPECT_EQ(fetch().second.size(), size - 100);
    EXPECT_TRUE(h.model->InPipe(wire::driver::kDataIn)->empty());
    EXPECT_EQ(fetch().second.size(), size);
    EXPECT_EQ(h.ReadData().size(), 300u);
    h.model->Faults().stallInFrame = true;
    h.AdvanceFrames(1);
    h.Send(kMonGetFrame);
    EXPECT_TRUE(h.model->Stalled());
    TransferQueue& data = *h.model->InPipe(wire::driver::kDataIn);
    EXPECT_FALSE(data.ReadNeedsStalledBytes(size / 2));
    EXPECT_TRUE(data.ReadNeedsStalledBytes(size));
    h.model->BusReset();  // a port reset clears the halted pipe
    EXPECT_FALSE(h.model->Stalled());
    EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace zep3d::boardsim::test
