// SPDX-License-Identifier: LGPL-2.1-or-later
// Initialisation, version, enumeration, selection, open and close within one process.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fixture.h"

namespace zep3d::lib::test {
namespace {

using FrameTest = LibraryTest;

TEST_F(FrameTest, WithoutDeviceRecordDeviceExportsSayNotInitialized) {
    // Undoes the Init from SetUp, so the calls below run without a device record.
    ZEP3D1_End();
    uint32_t count = 0, word = 0;
    ZEP3D_STATUS status{};
    uint8_t byte = 0;
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_ERR_NOT_INITIALIZED);
    EXPECT_EQ(ZEP3D1_EnumDevice(1, &count, nullptr), ZEP3D_ERR_NOT_INITIALIZED);
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_ERR_NOT_INITIALIZED);
    EXPECT_EQ(ZEP3D1_MonGetFrame(&byte, 1, &word), ZEP3D_ERR_NOT_INITIALIZED);
    EXPECT_EQ(ZEP3D1_I2COneBlockRead(8, 1, 0, &byte), ZEP3D_ERR_NOT_INITIALIZED);
    EXPECT_EQ(ZEP3D1_GetUSBDesc(0), ZEP3D_ERR_NOT_INITIALIZED);
    EXPECT_EQ(ZEP3D1_ReadReg(0, nullptr), ZEP3D_ERR_NOT_INITIALIZED);
    // Setting the receive buffer does not depend on the device record, so it succeeds even here.
    EXPECT_EQ(ZEP3D1_SetRcvBuffer(nullptr, 0), ZEP3D_OK);
    EXPECT_TRUE(bus->log.empty());
    EXPECT_NE(ZEP3D1_Init(), nullptr);
    // The same arguments succeed after Init, which shows that the earlier error came from the
    // missing record and not from the null pointer.
    EXPECT_EQ(ZEP3D1_ReadReg(0, nullptr), ZEP3D_OK);
}

TEST_F(FrameTest, BeforeAnyOpenTransfersFailWithAnInvalidHandle) {
    uint32_t state = 0;
    // Init alone gives a device record but no open handle, so the transfer fails with the system's
    // EBADF in the low bits of the device error.
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_ERR_DEVICE | EBADF);
}

TEST_F(FrameTest, GetVersionCopies256BytesZeroFilled) {
    static_assert(ZEP3D_VERSION_TEXT_SIZE == 256, "the size outside programs were built with");
    // The buffer is 44 bytes longer than the copy and filled with x, so a write past byte 255
    // would show.
    char text[300];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(ZEP3D1_GetVersion(text), ZEP3D_OK);
    EXPECT_STREQ(text, "3.1.1.0");
    // The text takes bytes 0 to 6; the terminator and the padding must fill 7 to 255.
    for (int i = 7; i < 256; ++i) ASSERT_EQ(text[i], 0) << i;
    EXPECT_EQ(text[256], 'x');
    EXPECT_EQ(ZEP3D1_GetVersion(nullptr), ZEP3D_ERR_PARAMETER);
}

TEST_F(FrameTest, SharedBlockIsTheUsersAloneAndNamedPerBuildAndUser) {
    ASSERT_EQ(NamedLockError(), 0u);
    const std::string name = SharedBlockName();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // what follows the user id is left open.
    EXPECT_EQ(name.rfind("/ZEP3D1_RES." + std::to_string(getuid()) + ".", 0), 0u) << name;
    struct stat st {};
    // Linux shows POSIX shared memory objects as files under /dev/shm, so the mode and owner can
    // be read with stat.
    ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
}

// Boards of one number behind two simulators are two boards: a process on one must not find the
// other's board in use. The simulator, not the folder, then decides which block is shared.
TEST(BoardSpace, TheSimulatorNamedDecidesTheSharedBlockElseTheFolder) {
    // Sets the environment and returns the key computed from it. The variables stay changed after
    // the call, so the old folder has to be saved before the first use.
    const auto keyWith = [](const char* simulator, const char* folder) {
        if (simulator) setenv("ZEP3D_SIMULATOR", simulator, 1); else unsetenv("ZEP3D_SIMULATOR");
        setenv("ZEP3D_DEVICE_DIR", folder, 1);
        return BoardSpaceKey();
    };
    const char* saved = std::getenv("ZEP3D_DEVICE_DIR");
    // The text is copied because a later setenv may invalidate the pointer from getenv; afterwards
    // the pointer serves just to tell whether the variable was set.
    const std::string savedFolder = saved ? saved : "";
    const std::string simulatorA = keyWith("127.0.0.1:4000", "/run/a");
    EXPECT_EQ(keyWith("127.0.0.1:4000", "/run/b"), simulatorA);
    EXPECT_NE(keyWith("127.0.0.1:4001", "/run/a"), simulatorA);
    EXPECT_NE(keyWith(nullptr, "/run/a"), keyWith(nullptr, "/run/b"));
    EXPECT_NE(keyWith(nullptr, "/run/a"), simulatorA);
    unsetenv("ZEP3D_SIMULATOR");
    if (saved) setenv("ZEP3D_DEVICE_DIR", savedFolder.c_str(), 1); else unsetenv("ZEP3D_DEVICE_DIR");
}

TEST_F(FrameTest, DeviceSelectSplitsTheIdAndReleaseKeepsThePosition) {
    // The id 0x30001 holds board 3 in its upper half and position 1 in its lower half.
    EXPECT_EQ(ZEP3D1_DeviceSelect((3u << 16) | 1), 1u);
    EXPECT_EQ(Process().selectedBoard, 3u);
    EXPECT_EQ(Process().selectedPosition, 1u);
    ZEP3D1_DeviceRelease();
    EXPECT_EQ(Process().selectedBoard, 0u);
    EXPECT_EQ(Process().selectedPosition, 1u);
}

TEST_F(FrameTest, OpenSetsTheMarkAndASecondOpenInTheSameModeIsInUse) {
    OpenBoard(2);
    EXPECT_EQ(GetSharedTable().openMarksMode1[2], 1u);
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_ERR_IN_USE);
    // The refused open must not add a hold, or the single Close below would leave the count at 1
    // and the resource lock taken.
    EXPECT_EQ(Process().openCount, 1);
    EXPECT_EQ(ZEP3D1_Close(1), ZEP3D_OK);
    EXPECT_EQ(GetSharedTable().openMarksMode1[2], 0u);
    EXPECT_FALSE(Process().resourceLock);
}

TEST_F(FrameTest, TwoModesGiveTwoHoldsOnOneDevice) {
    OpenBoard(1);
    EXPECT_EQ(ZEP3D1_Open(2), ZEP3D_OK);
    EXPECT_EQ(Process().openCount, 2);
    EXPECT_EQ(ZEP3D1_Close(1), ZEP3D_OK);
    // The first Close lowers the count from 2 to 1, so the lock stays until the second mode is
    // closed too.
    EXPECT_TRUE(Process().resourceLock);
    EXPECT_EQ(ZEP3D1_Close(2), ZEP3D_OK);
    EXPECT_FALSE(Process().resourceLock);
    EXPECT_FALSE(Process().transferLock);
}

TEST_F(FrameTest, CloseOfAModeThatIsNotOpenSucceedsAndReleasesAHold) {
    OpenBoard(1);
    EXPECT_EQ(ZEP3D1_Close(2), ZEP3D_OK);
    // Close lowers the hold count without matching it to the mode that took it, so closing mode 2
    // takes the count from 1 to 0.
    EXPECT_EQ(Process().openCount, 0);
    EXPECT_EQ(GetSharedTable().openMarksMode1[1], 1u);  // mode 1 stays marked
}

TEST_F(FrameTest, BadModesAndBoardNumbersAreParameterErrors) {
    ZEP3D1_DeviceSelect(1u << 16);
    EXPECT_EQ(ZEP3D1_Open(0), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_Open(3), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_Close(3), ZEP3D_ERR_PARAMETER);
    // Board numbers run from 0 to 7, so 8 is the first one out of range.
    ZEP3D1_DeviceSelect(8u << 16);
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(ZEP3D1_Close(1), ZEP3D_ERR_PARAMETER);
    EXPECT_EQ(Process().openCount, 0);
    EXPECT_TRUE(bus->log.empty());
}

TEST_F(FrameTest, OpenWithoutABoardLeavesNoMarkAndNoHold) {
    bus->primaryCount = 0;
    ZEP3D1_DeviceSelect(1u << 16);
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_ERR_NO_DEVICE);
    bus->primaryCount = 1;
    bus->openFails = true;
    // No device is the expected result here, not in use, which also shows that the first failed
    // open took its mark back.
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_ERR_NO_DEVICE);
    EXPECT_EQ(GetSharedTable().openMarksMode1[1], 0u);
    EXPECT_EQ(Process().openCount, 0);
    EXPECT_FALSE(Process().resourceLock);
}

TEST_F(FrameTest, BothInterfaceClassesPresentMeansNoClass) {
    bus->singlePairCount = 1;
    // Starts at 99 so that the zero below is known to have been written by the call.
    uint32_t count = 99;
    EXPECT_EQ(ZEP3D1_EnumDevice(1, &count, nullptr), ZEP3D_OK);
    EXPECT_EQ(count, 0u);
    ZEP3D1_DeviceSelect(1u << 16);
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_ERR_NO_DEVICE);
    // With no class chosen, a reset reports not initialized although Init has run, whereas Open
    // reports no device.
    EXPECT_EQ(ZEP3D1_DeviceReset(), ZEP3D_ERR_NOT_INITIALIZED);
}

TEST_F(FrameTest, SinglePairClassUsesTheCommandPipesForData) {
    bus->primaryCount = 0;
    bus->singlePairCount = 1;
    // The top bit of a USB endpoint address marks the inward direction, so this is one outward and
    // one inward pipe, at indexes 0 and 1.
    bus->pipes = {{0x01, 512, 65536}, {0x81, 512, 65536}};
    OpenBoard(1);
    EXPECT_TRUE(Process().singlePair);
    // Data normally has pipes 2 and 3 of its own; with a single pair it shares 0 and 1 with the
    // commands.
    EXPECT_EQ(Process().dataPipes.outIndex, 0u);
    EXPECT_EQ(Process().dataPipes.inIndex, 1u);
}

TEST_F(FrameTest, EnumerationListsAnsweringBoardsDenselyAndSkipsSilentOnes) {
    bus->primaryCount = 3;
    uint32_t count = 0;
    EXPECT_EQ(ZEP3D1_EnumDevice(1, nullptr, nullptr), ZEP3D_ERR_PARAMETER);
    // Without an id array the call counts the devices present and asks none of them, so no answers
    // are queued yet.
    EXPECT_EQ(ZEP3D1_EnumDevice(1, &count, nullptr), ZEP3D_OK);
    EXPECT_EQ(count, 3u);
    // Positions 0 and 2 answer with board numbers 5 and 2; position 1 refuses.
    Answer(1, {0, 0x102, 0x110, 0, 5, 640, 480, 0, 0, 640, 480, 0}, 112);
    // Answers are used up in position order, so this refusal goes to position 1.
    Answer(0x11, {}, 112);
    Answer(1, {0, 0x102, 0x110, 0, 2, 640, 480, 0, 0, 640, 480, 0}, 112);
    uint32_t ids[8] = {};
    EXPECT_EQ(ZEP3D1_EnumDevice(1, &count, ids), ZEP3D_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ids[0], (5u << 16) | 0);
    // The list is dense but each id keeps the real position: entry 1 is 0x20002, board 2 at
    // position 2, and not at position 1.
    EXPECT_EQ(ids[1], (2u << 16) | 2);
    // Probing selects and opens devices in turn, so the selection, holds, lock and marks must all
    // be back as they were.
    EXPECT_EQ(Process().selectedPosition, 0u);
    EXPECT_EQ(Process().openCount, 0);
    EXPECT_FALSE(Process().resourceLock);
    for (uint32_t b = 0; b < 8; ++b) EXPECT_EQ(GetSharedTable().openMarksMode1[b], 0u);
    // The board left out is noted with the step that failed and its result.
    const ProbeReport& report = Process().lastProbe;
    EXPECT_EQ(report.present, 3u);
    ASSERT_EQ(report.failedCount, 1u);
    EXPECT_EQ(report.failed[0].position, 1u);
    EXPECT_EQ(report.failed[0].step, ProbeStep::kStatusQuery);
    EXPECT_EQ(report.failed[0].result, ZEP3D_ERR_DEVICE | 0x11);
    EXPECT_STREQ(ProbeStepName(report.failed[0].step), "status query");
}

TEST_F(FrameTest, EnumerationWithNoAnsweringBoardIsNoDevice) {
    uint32_t count = 7, ids[8];
    EXPECT_EQ(ZEP3D1_EnumDevice(1, &count, ids), ZEP3D_ERR_NO_DEVICE);  // empty answer
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Process().lastProbe.failed[0].step, ProbeStep::kStatusQuery);
    // With nothing queued the status reads as zero, so the result is the bare device error.
    EXPECT_EQ(Process().lastProbe.failed[0].result, ZEP3D_ERR_DEVICE);
    // A device that does not open fails its probe at the open, with the system error.
    bus->primaryCount = 2;
    bus->openFails = true;
    EXPECT_EQ(ZEP3D1_EnumDevice(1, &count, ids), ZEP3D_ERR_NO_DEVICE);
    const ProbeReport& report = Process().lastProbe;
    // The count is 2 and not 3: each enumeration starts a new report instead of adding to the
    // previous one.
    ASSERT_EQ(report.failedCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(report.failed[i].position, i);
        EXPECT_EQ(report.failed[i].step, ProbeStep::kOpen);
        EXPECT_EQ(report.failed[i].result, ZEP3D_ERR_NO_DEVICE);
        // The result says just that there is no device, so the system's own error is kept beside
        // it to tell why the open failed.
        EXPECT_NE(report.failed[i].systemError, 0u);
    }
}

}  // namespace
}  // namespace zep3d::lib::test
