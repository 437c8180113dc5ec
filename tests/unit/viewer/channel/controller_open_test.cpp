// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel controller: finding, opening and closing the board of its slot.
#include <gtest/gtest.h>

#include "controller_harness.h"

namespace zep3d::viewer::test {
namespace {

using Calls = std::vector<std::string>;

// Runs a channel controller against a scripted library and checks its results, its open state, the
// messages it shows and the exact order of the library calls it makes. A test scripts the fake's
// boards and results, calls Open or Close, then reads the call log and the sink. The log keeps
// growing until ClearCalls, so a test clears it when only the later calls matter. Here that leaves
// End alone after destruction, although the board is still open.
TEST(ControllerLifetime, InitOnConstructionEndOnDestructionAndNoClose) {
    FakeLibrary fake;
    RecordingMessageSink sink;
    CountingSleeper sleeper;
    SlotBinding binding{fake.Exports(), TextsOfSlot(2)};
    {
        ChannelController controller(binding, sink, sleeper);
        fake.boards = {2u << 16};
        controller.SetBoardNo(2);
        ASSERT_EQ(controller.Open(), ZEP3D_OK);
        EXPECT_EQ(fake.Calls().front(), "Init");
        fake.ClearCalls();
    }
    EXPECT_EQ(fake.Calls(), Calls{"End"});
}

TEST(ControllerOpen, SelectsAndOpensTheBoardOfItsNumber) {
    ControllerHarness h(2);
    // An id carries the board number from bit 16 up, and the fake's DeviceSelect returns the low
    // half. So 0x00020001 is board 2 at position 1, and the slot has to skip the first entry to
    // reach it.
    h.fake.boards = {0x00010000, 0x00020001};
    EXPECT_EQ(h.controller.Open(), ZEP3D_OK);
    EXPECT_TRUE(h.controller.IsOpen());
    EXPECT_EQ(h.fake.Calls(), (Calls{"Init", "EnumDevice(count,1)", "EnumDevice(list,1)",
                                     "DeviceSelect(00020001)", "Open(1)"}));
    EXPECT_TRUE(h.sink.Texts().empty());
}

// The early return depends on the open state alone: a new board number neither closes the current
// board nor starts an enumeration.
TEST(ControllerOpen, OpenWhenOpenCallsNothingEvenForAnotherBoardNumber) {
    ControllerHarness h(1);
    h.OpenBoard();
    h.controller.SetBoardNo(3);
    EXPECT_EQ(h.controller.Open(), ZEP3D_OK);
    EXPECT_TRUE(h.fake.Calls().empty());
}

TEST(ControllerOpen, UnusableCountGivesNoDeviceWithoutMessage) {
    struct Case {
        int slot;
        int64_t count;
        uint32_t countResult;
    };
    // Zero and nine are both refused, since a listing holds at most eight ids. The last two rows
    // fail the count query itself, once with a count of 1 that would otherwise be usable.
    for (const Case c : {Case{1, 0, ZEP3D_OK}, Case{1, 9, ZEP3D_OK}, Case{2, 9, ZEP3D_OK},
                         Case{1, 1, ZEP3D_ERR_NO_DEVICE}, Case{3, 0, ZEP3D_ERR_NO_DEVICE}}) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " count " << c.count);
        ControllerHarness h(c.slot);
        // The slot's own board is present, so the refusal can come only from the count or its
        // result.
        h.fake.boards = {static_cast<uint32_t>(c.slot) << 16};
        h.fake.countOverride = c.count;
        h.fake.enumCountResult = c.countResult;
        EXPECT_EQ(h.controller.Open(), ZEP3D_ERR_NO_DEVICE);
        EXPECT_FALSE(h.controller.IsOpen());
        EXPECT_EQ(h.fake.CountCalls("EnumDevice(list"), 0);
        EXPECT_TRUE(h.sink.Texts().empty());
    }
}

TEST(ControllerOpen, SlotOneListsTheBoardsWhenNoneCarriesItsNumber) {
    ControllerHarness slot1(1);
    slot1.fake.boards = {2u << 16};
    EXPECT_EQ(slot1.controller.Open(), ZEP3D_ERR_NO_DEVICE);
    // Slot 1 reports the number it looked for, then the entry it was given with its index: 2u <<
    // 16 appears as 00020000.
    EXPECT_EQ(slot1.sink.Texts(), (Calls{"ulBoadNo=00000001", "3-[0]:num=00020000"}));
    EXPECT_EQ(slot1.fake.CountCalls("Open("), 0);
}

TEST(ControllerOpen, OtherSlotsOpenOrFailSilently) {
    ControllerHarness slot2(2);
    slot2.fake.boards = {2u << 16};
    EXPECT_EQ(slot2.controller.Open(), ZEP3D_OK);
    EXPECT_TRUE(slot2.sink.Texts().empty());

    for (int slot = 2; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        const uint32_t board = static_cast<uint32_t>(slot);
        ControllerHarness harness(slot);
        // The slot's board is listed at position 1, so the failing Open is really called.
        harness.fake.boards = {1u << 16, board << 16 | 1};
        // The caller does not see this code: Open turns a failure of the library's Open into
        // ZEP3D_ERR_NO_DEVICE.
        harness.fake.openResult = ZEP3D_ERR_IN_USE;
        EXPECT_EQ(harness.controller.Open(), ZEP3D_ERR_NO_DEVICE);
        EXPECT_EQ(harness.fake.CountCalls("Open("), 1);
        harness.fake.enumListResult = ZEP3D_ERR_NO_DEVICE;  // the list fails
        EXPECT_EQ(harness.controller.Open(), ZEP3D_ERR_NO_DEVICE);
        harness.fake.enumListResult = ZEP3D_OK;
        harness.fake.boards = {1u << 16};  // the slot's board is not listed
        EXPECT_EQ(harness.controller.Open(), ZEP3D_ERR_NO_DEVICE);
        // The count is still 1 from the first attempt, because a failed listing and a missing
        // board both end the search before the library's Open.
        EXPECT_EQ(harness.fake.CountCalls("Open("), 1);
        EXPECT_TRUE(harness.sink.Texts().empty());
    }
}

// Slot 1 shows a different text for each failing step, while the returned code is the same for
// both.
TEST(ControllerOpen, SlotOneReportsListAndOpenFailures) {
    ControllerHarness listFails(1);
    listFails.fake.boards = {1u << 16};
    listFails.fake.enumListResult = ZEP3D_ERR_NO_DEVICE;
    EXPECT_EQ(listFails.controller.Open(), ZEP3D_ERR_NO_DEVICE);
    EXPECT_EQ(listFails.sink.Texts(), Calls{"Error4"});
    EXPECT_EQ(listFails.fake.CountCalls("Open("), 0);

    ControllerHarness openFails(1);
    openFails.fake.boards = {1u << 16};
    openFails.fake.openResult = ZEP3D_ERR_IN_USE;
    EXPECT_EQ(openFails.controller.Open(), ZEP3D_ERR_NO_DEVICE);
    EXPECT_EQ(openFails.sink.Texts(), Calls{"Error2"});
    EXPECT_FALSE(openFails.controller.IsOpen());
}

// Only three bits of the board number are compared, so 0x00090002 gives 9 & 7 = 1 and belongs to
// slot 1.
TEST(ControllerOpen, MatchesBoardNumbersOnBitsSixteenToEighteenFirstInListWins) {
    struct Case {
        int slot;
        std::vector<uint32_t> boards;
        const char* selected;  // null: nothing matches
    };
    // In the first row both ids carry number 1 and the earlier one wins, although its low half is
    // the larger. The last row holds numbers 0, 5, 6 and 7, none of which gives 2.
    const Case cases[] = {
        {1, {0x00010003, 0x00010000}, "DeviceSelect(00010003)"},
        {1, {0x00090002}, "DeviceSelect(00090002)"},  // board number 9: low bits 1
        {4, {0x000C0001}, "DeviceSelect(000c0001)"},  // board number 12: low bits 4
        {2, {0x00000000, 0x00050001, 0x00060002, 0x00070003}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " first " << Hex(c.boards[0]));
        ControllerHarness h(c.slot);
        h.fake.boards = c.boards;
        const uint32_t result = h.controller.Open();
        if (c.selected == nullptr) {
            EXPECT_EQ(result, ZEP3D_ERR_NO_DEVICE);
            EXPECT_EQ(h.fake.CountCalls("DeviceSelect"), 0);
        } else {
            EXPECT_EQ(result, ZEP3D_OK);
            EXPECT_EQ(h.fake.CountCalls(c.selected), 1);
        }
    }
}

// The listing may return more ids than were counted, so the array passed to it needs room for
// eight whatever the count said.
TEST(ControllerOpen, BoardsAppearingBetweenCountAndListStayWithinTheList) {
    ControllerHarness h(1);
    h.fake.countOverride = 1;  // counted one, then eight answer the listing
    h.fake.boards = {0x00020000, 0x00020001, 0x00020002, 0x00020003,
                     0x00020004, 0x00020005, 0x00020006, 0x00010007};
    EXPECT_EQ(h.controller.Open(), ZEP3D_OK);
    // The match is the eighth entry, so the search has to run over the number the listing
    // returned, not over the earlier count of 1.
    EXPECT_EQ(h.fake.CountCalls("DeviceSelect(00010007)"), 1);
}

TEST(ControllerClose, ClosedControllerCallsNothing) {
    ControllerHarness h(1);
    h.fake.ClearCalls();
    EXPECT_EQ(h.controller.Close(), ZEP3D_OK);
    EXPECT_TRUE(h.fake.Calls().empty());
}

// A failed Close leaves the controller open, so the caller can try again. DeviceRelease follows
// only a Close that succeeded.
TEST(ControllerClose, ClosesAndReleasesOrStaysOpenOnFailure) {
    ControllerHarness h(1);
    h.OpenBoard();
    h.fake.closeResult = ZEP3D_ERR_PARAMETER;
    EXPECT_EQ(h.controller.Close(), ZEP3D_ERR_PARAMETER);
    EXPECT_TRUE(h.controller.IsOpen());
    EXPECT_EQ(h.fake.Calls(), Calls{"Close(1)"});

    h.fake.ClearCalls();
    h.fake.closeResult = ZEP3D_OK;
    EXPECT_EQ(h.controller.Close(), ZEP3D_OK);
    EXPECT_FALSE(h.controller.IsOpen());
    EXPECT_EQ(h.fake.Calls(), (Calls{"Close(1)", "DeviceRelease"}));
}

}  // namespace
}  // namespace zep3d::viewer::test
