// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel controller: frame headers, frame sizes and the frame fetch with its messages.
#include <gtest/gtest.h>

#include <cstring>

#include "controller_harness.h"

namespace zep3d::viewer::test {
namespace {

using Calls = std::vector<std::string>;

// Drives the controller's frame path against a fake library whose hooks play the board, and checks
// calls, messages and store. A fetch polls GetStatus2 until it reports state 2, reads the header
// into the CFrameData, then reads the picture into the store's buffer. ReadFrame takes the size
// from the header already in the store, so tests that call it directly call ReadHeader first.
// Failed or short transfers end in a bus reset. ReadHeader and ReadFrame show library errors
// themselves, stay silent on size errors, and FetchFrame adds the slot's own text.
void HeaderOfSize(FakeLibrary& fake, uint32_t width, uint32_t height) {
    // Copies width and height, because the hook runs after this function has returned.
    fake.monGetHeader = [=](ZEP3D_FRAME_HEADER& header) {
        header.Word0 = 0xC0FFEE;
        header.MonSizeW = width;
        header.MonSizeH = height;
        header.FrameRate100 = 3000;
        return ZEP3D_OK;
    };
}

TEST(ControllerReadHeader, StoresTheHeaderAndTheSize) {
    ControllerHarness h(1);
    HeaderOfSize(h.fake, 642, 479);
    CFrameData store;
    EXPECT_EQ(h.controller.ReadHeader(store), ZEP3D_OK);
    EXPECT_EQ(store.Width(), 642u);
    EXPECT_EQ(store.Height(), 479u);
    EXPECT_EQ(store.HeaderWord(0), 0xC0FFEEu);
    // The frame rate set by the hook is found at word index 8 of the stored header.
    EXPECT_EQ(store.HeaderWord(8), 3000u);
}

TEST(ControllerReadHeader, ZeroSizeResetsTheBusSendsZeroParametersAndKeepsTheOldHeader) {
    for (const auto& [width, height] : {std::pair{0u, 480u}, std::pair{640u, 0u}}) {
        ControllerHarness h(2);
        CFrameData store;
        // A good header goes in first, so that the check at the end can tell whether the bad one
        // replaced it.
        HeaderOfSize(h.fake, 320, 240);
        ASSERT_EQ(h.controller.ReadHeader(store), ZEP3D_OK);
        h.fake.ClearCalls();
        HeaderOfSize(h.fake, width, height);
        EXPECT_EQ(h.controller.ReadHeader(store), kControllerFailure);
        // The order counts: the bus is reset before the six zero parameters are sent.
        EXPECT_EQ(h.fake.Calls(), (Calls{"MonGetHeader", "BusReset",
                                         "SetParam(00000000,00000000,00000000,00000000,00000000,"
                                         "00000000)"}));
        EXPECT_TRUE(h.sink.Texts().empty());
        // The size is judged before the header is stored, so the store still describes the earlier
        // picture.
        EXPECT_EQ(store.Width(), 320u);
    }
}

TEST(ControllerReadHeader, LibraryFailureIsShownAndReturned) {
    ControllerHarness h(3);
    h.fake.monGetHeader = [](ZEP3D_FRAME_HEADER&) { return ZEP3D_ERR_DEVICE | 0x11u; };
    CFrameData store;
    EXPECT_EQ(h.controller.ReadHeader(store), ZEP3D_ERR_DEVICE | 0x11u);
    EXPECT_EQ(h.sink.Texts(), Calls{"MonGetHeader [E0000011]"});
}

TEST(ControllerReadFrame, RequestsTheFrameLengthRoundedUpToSixtyFourBytes) {
    struct Case {
        uint32_t width, height;
        int32_t pictureType;
        int32_t frameLength, request;
    };
    // Picture type 2 takes one byte per pixel, the other types here two. For 642 x 479 that is 642
    // * 479 * 2 = 615036 bytes, rounded up to 9610 * 64 = 615040. A single one-byte pixel still
    // requests 64.
    const Case cases[] = {
        {640, 480, 0, 614400, 614400}, {640, 480, 2, 307200, 307200},
        {640, 480, 3, 614400, 614400}, {640, 480, 10, 614400, 614400},
        {642, 479, 0, 615036, 615040}, {1, 1, 2, 1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " type " << c.pictureType);
        ControllerHarness h(1);
        HeaderOfSize(h.fake, c.width, c.height);
        CFrameData store;
        ASSERT_EQ(h.controller.ReadHeader(store), ZEP3D_OK);
        h.fake.ClearCalls();
        EXPECT_EQ(h.controller.ReadFrame(store, c.pictureType), ZEP3D_OK);
        EXPECT_EQ(h.fake.Calls(), Calls{"MonGetFrame(" + std::to_string(c.request) + ")"});
        // Capacity follows the rounded request, while FrameLength keeps the exact picture size.
        EXPECT_EQ(store.Capacity(), c.request);
        EXPECT_EQ(store.FrameLength(), c.frameLength);
        ASSERT_NE(store.Buffer(), nullptr);
    }
}

TEST(ControllerReadFrame, TransferOfAnotherLengthThanRequestedIsASizeErrorAndClearsThePipe) {
    // The first value is the exact frame length, yet still an error: the transfer is measured
    // against the rounded request of 615040. The others are an empty transfer and one that is 64
    // bytes short.
    for (const uint32_t delivered : {615036u, 0u, 615040u - 64u}) {
        ControllerHarness h(1);
        HeaderOfSize(h.fake, 642, 479);
        h.fake.monGetFrame = [=](void*, uint32_t, uint32_t& got) {
            got = delivered;
            return ZEP3D_OK;
        };
        CFrameData store;
        ASSERT_EQ(h.controller.ReadHeader(store), ZEP3D_OK);
        h.fake.ClearCalls();
        EXPECT_EQ(h.controller.ReadFrame(store, 0), kControllerFailure);
        EXPECT_TRUE(h.sink.Texts().empty());
        // What is left of the frame must not become the start of the next one.
        EXPECT_EQ(h.fake.Calls(), (Calls{"MonGetFrame(615040)", "BusReset"}));
    }
}

TEST(ControllerReadFrame, LibraryFailureIsShownAndReturned) {
    ControllerHarness h(4);
    h.fake.monGetFrame = [](void*, uint32_t, uint32_t&) { return ZEP3D_ERR_PARAMETER; };
    CFrameData store;
    ASSERT_EQ(h.controller.ReadHeader(store), ZEP3D_OK);
    EXPECT_EQ(h.controller.ReadFrame(store, 0), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(h.sink.Texts(), Calls{"ZEPUSB20_MonGetFrame [F0000004]"});
    // A library error clears the pipe just as a wrong length does.
    EXPECT_EQ(h.fake.CountCalls("BusReset"), 1);
}

TEST(ControllerReadFrame, SizesBeyondAStoreAreSizeErrorsNotShortBuffers) {
    // 65536 x 32768 x 2 bytes is 2^32: in 32-bit arithmetic the request would wrap to 0 and a
    // small buffer would pass for a huge picture. A side beyond 8192 is no picture a board sends,
    // and must not make the viewer allocate hundreds of megabytes on the board's word.
    for (const auto& [width, height] :
         {std::pair{65536u, 32768u}, std::pair{0xFFFFFFFFu, 2u}, std::pair{32768u, 32768u},
          std::pair{16384u, 16384u}, std::pair{2u, 8193u}}) {
        ControllerHarness h(1);
        HeaderOfSize(h.fake, width, height);
        CFrameData store;
        // ReadHeader accepts these sizes, as it turns down zero sides but not long ones. The limit
        // is applied in ReadFrame, before a buffer is allocated.
        ASSERT_EQ(h.controller.ReadHeader(store), ZEP3D_OK);
        EXPECT_EQ(h.controller.ReadFrame(store, 0), kControllerFailure);
        EXPECT_EQ(h.fake.CountCalls("MonGetFrame"), 0);
        EXPECT_EQ(store.Buffer(), nullptr);
    }
}

TEST(ControllerReadFrame, SteadySizeKeepsTheBufferAndNewSizeReplacesIt) {
    ControllerHarness h(1);
    HeaderOfSize(h.fake, 640, 480);
    CFrameData store;
    ASSERT_EQ(h.controller.FetchFrame(store, 0), 1);
    const uint8_t* first = store.Buffer();
    // This mark is needed besides the pointer, since an allocator may hand out the same address
    // again. It can survive because the fake's default transfer leaves the buffer's content alone.
    store.Buffer()[0] = 0x5A;
    ASSERT_EQ(h.controller.FetchFrame(store, 0), 1);
    EXPECT_EQ(store.Buffer(), first);
    EXPECT_EQ(store.Buffer()[0], 0x5A);  // nothing reallocated, nothing cleared

    HeaderOfSize(h.fake, 320, 240);
    ASSERT_EQ(h.controller.FetchFrame(store, 0), 1);
    EXPECT_EQ(store.Capacity(), 320 * 240 * 2);
    // The mark is gone and the fake wrote nothing, so a new buffer starts out zeroed.
    EXPECT_EQ(store.Buffer()[0], 0);
}

TEST(ControllerFetchFrame, ReadsHeaderAndFrameStraightIntoTheStore) {
    ControllerHarness h(2);
    h.OpenBoard();
    int polls = 0;
    h.fake.getStatus2 = [&](uint32_t& state) {
        // Ready on the fourth poll exactly, which gives the four GetStatus2 calls expected below.
        state = ++polls == 4 ? 2u : 1u;
        return ZEP3D_OK;
    };
    h.fake.monGetFrame = [](void* buffer, uint32_t size, uint32_t& got) {
        std::memset(buffer, 0x80, size);
        got = size;
        return ZEP3D_OK;
    };
    CFrameData store;
    EXPECT_EQ(h.controller.FetchFrame(store, 0), 1);
    EXPECT_EQ(h.fake.Calls(), (Calls{"GetStatus2", "GetStatus2", "GetStatus2", "GetStatus2",
                                     "MonGetHeader", "MonGetFrame(614400)"}));
    // Last byte of 640 * 480 * 2 = 614400, so the transfer filled the store's own buffer to its
    // end.
    EXPECT_EQ(store.Buffer()[614399], 0x80);
    EXPECT_EQ(h.sleeper.pauses, 0);  // polls back to back
}

TEST(ControllerFetchFrame, TimeOutBoundsThePollsWithoutMessage) {
    struct Case {
        int32_t timeout;
        int polls;
    };
    // Each unit of time-out allows 100 polls, so 2 gives 200. A negative time-out gives up before
    // the first poll, unlike StartMonitor, which still reads the status once.
    for (const Case c : {Case{2, 200}, Case{1, 100}, Case{-1, 0}, Case{-7, 0}}) {
        SCOPED_TRACE(::testing::Message() << "time-out " << c.timeout);
        ControllerHarness h(1);
        h.OpenBoard();
        h.fake.getStatus2 = [](uint32_t& state) {
            state = 0;
            return ZEP3D_OK;
        };
        h.controller.SetMonitorTimeout(c.timeout);
        CFrameData store;
        EXPECT_EQ(h.controller.FetchFrame(store, 0), 0);
        EXPECT_EQ(h.fake.CountCalls("GetStatus2"), c.polls);
        EXPECT_TRUE(h.sink.Texts().empty());
    }
}

// Each slot's texts for a failed status query, header and frame, after the operation's own.
TEST(ControllerFetchFrame, FailuresShowTheSlotsMessages) {
    struct SlotCase {
        int slot;
        const char* status;
        const char* header;
        const char* frame;
    };
    // The texts are not uniform: slot 1 says MonHeader where the others say MonGetHeader, and slot
    // 3 says GetStatus where the others say GetStatus2. Building them from one pattern would fail
    // here.
    const SlotCase slots[] = {
        {1, "CH.1 Error GetStatus2 Err", "CH.1 Error MonHeader Err", "CH.1 Error MonGetFrame Err"},
        {2, "CH.2 Error GetStatus2 Err", "CH.2 Error MonGetHeader Err",
         "CH.2 Error MonGetFrame Err"},
        {3, "CH.3 Error GetStatus Err", "CH.3 Error MonGetHeader Err",
         "CH.3 Error MonGetFrame Err"},
        {4, "CH.4 Error GetStatus2 Err", "CH.4 Error MonGetHeader Err",
         "CH.4 Error MonGetFrame Err"},
    };
    for (const SlotCase& s : slots) {
        SCOPED_TRACE(::testing::Message() << "slot " << s.slot);
        ControllerHarness h(s.slot);
        CFrameData store;
        // The board was not opened in this harness; unlike StartMonitor, FetchFrame goes to the
        // library all the same.
        h.fake.getStatus2 = [](uint32_t&) { return ZEP3D_ERR_DEVICE | 0x6Eu; };
        EXPECT_EQ(h.controller.FetchFrame(store, 0), 0);
        // A failed status query brings up one message, the slot's; the operation adds none of its
        // own.
        EXPECT_EQ(h.sink.Texts(), Calls{s.status});

        // Clearing the sink isolates each failure, but the hooks stay in place: from here on the
        // status reports a ready frame, so each step gets further than the one before.
        h.sink.Clear();
        h.fake.getStatus2 = [](uint32_t& state) {
            state = 2;
            return ZEP3D_OK;
        };
        h.fake.monGetHeader = [](ZEP3D_FRAME_HEADER&) { return ZEP3D_ERR_DEVICE; };
        EXPECT_EQ(h.controller.FetchFrame(store, 0), 0);
        // The operation's text with the code comes first, then the slot's.
        EXPECT_EQ(h.sink.Texts(), (Calls{"MonGetHeader [E0000000]", s.header}));

        h.sink.Clear();
        // A zero size is no library error, so ReadHeader shows nothing and the slot's text stands
        // alone.
        HeaderOfSize(h.fake, 0, 0);
        EXPECT_EQ(h.controller.FetchFrame(store, 0), 0);
        EXPECT_EQ(h.sink.Texts(), Calls{s.header});

        h.sink.Clear();
        HeaderOfSize(h.fake, 640, 480);
        h.fake.monGetFrame = [](void*, uint32_t, uint32_t&) { return ZEP3D_ERR_DEVICE | 0x1Fu; };
        EXPECT_EQ(h.controller.FetchFrame(store, 0), 0);
        EXPECT_EQ(h.sink.Texts(), (Calls{"ZEPUSB20_MonGetFrame [E000001F]", s.frame}));

        h.sink.Clear();
        h.fake.monGetFrame = [](void*, uint32_t size, uint32_t& got) {
            // Half the requested length with an OK result is a size error, again without a text
            // from ReadFrame itself.
            got = size / 2;
            return ZEP3D_OK;
        };
        EXPECT_EQ(h.controller.FetchFrame(store, 0), 0);
        EXPECT_EQ(h.sink.Texts(), Calls{s.frame});
    }
}

TEST(ControllerReadFrame, StoreWithoutBufferFailsInTheLibraryNotInTheController) {
    ControllerHarness h(1);
    h.fake.monGetFrame = [](void* buffer, uint32_t, uint32_t& got) {
        got = 0;
        return buffer == nullptr ? ZEP3D_ERR_PARAMETER : ZEP3D_OK;  // as the library does
    };
    CFrameData store;
    ASSERT_EQ(h.controller.ReadHeader(store), ZEP3D_OK);
    // What a failed allocation leaves: the right capacity but no buffer.
    ASSERT_EQ(store.Reallocate(640 * 480 * 2), 1);
    ASSERT_EQ(store.Reallocate(-1), 0);
    // The capacity already equals the 614400 bytes needed, so ReadFrame does not allocate again
    // and hands the null buffer to the library, whose error is then shown and returned.
    EXPECT_EQ(h.controller.ReadFrame(store, 0), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(h.sink.Texts(), Calls{"ZEPUSB20_MonGetFrame [F0000004]"});
    EXPECT_EQ(h.fake.CountCalls("BusReset"), 1);
}

}  // namespace
}  // namespace zep3d::viewer::test
