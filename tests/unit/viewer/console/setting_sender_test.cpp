// SPDX-License-Identifier: LGPL-2.1-or-later
// Sending setting files: what reaches the bus and in which order, where a file stops, files that
// cannot be sent, and the round over the four slots.
#include "viewer/console/setting_sender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "console_harness.h"
#include "tests/support/temp_folder.h"

namespace zep3d::viewer::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The harness is made for slot 1 with its board attached but closed, so a test that needs an open
// or missing board arranges that itself.
class SettingSenderTest : public ::testing::Test {
protected:
    // The bytes arrive as a string_view, so a NUL inside them is kept if the caller passes a sized
    // string. A separate name is needed just when several files must exist at once.
    std::string FileWith(std::string_view bytes, std::string_view name = "camera.dat") {
        const std::string path = folder_.File(name);
        zep3d::test::WriteBytes(path, bytes);
        return path;
    }

    zep3d::test::TempFolder folder_;
    ConsoleHarness h_;
};

// Covers the line syntax in one file. The byte order mark must not spoil the first line, and
// blanks and tabs around fields are dropped. The field "3008" gives two bytes, so the fifth line
// sends the same 30 08 82 as the first. The wait of 99999999 is cut to 60000, a lone "12" is a
// write of zero bytes to that slave, and the last line counts without a line end.
TEST_F(SettingSenderTest, WindowsScriptSendsItsWritesAndWaitsInOrder) {
    const std::string path = FileWith(
        "\xEF\xBB\xBF"
        "3C,30,08,82\r\n"
        "# sensor init\r\n"
        "\r\n"
        "WAIT,100\r\n"
        "3c,\t3008, 82  \r\n"
        "; 3c,00\r\n"
        "Wt,99999999\r\n"
        " # indented, so no comment: skipped\r\n"
        "12\r\n"
        "78,0A,FF");
    EXPECT_EQ(SendSettingFile(h_.controller, path, h_.context), 1);
    EXPECT_EQ(
        h_.fake.Calls(),
        Seq({kOpenCalls,
             {"I2CWrite(0000003c,3,00000000)", "Pause(100)", "I2CWrite(0000003c,3,00000000)",
              "Pause(60000)", "I2CWrite(00000012,0,00000000)", "I2CWrite(00000078,2,00000000)"},
             kCloseCalls}));
    EXPECT_EQ(h_.written,
              (std::vector<Bytes>{{0x30, 0x08, 0x82}, {0x30, 0x08, 0x82}, {}, {0x0a, 0xff}}));
}

// The second write fails, so neither the wait nor the fourth line runs. The box quotes the line in
// lower case, without its carriage return but with its line feed. The result is still 1: it does
// not tell whether the writes succeeded.
TEST_F(SettingSenderTest, FailingWriteEndsTheFileWithItsLineQuoted) {
    const std::string path = FileWith("3c,30,01\r\n3C,31,FF\r\nwait,5\r\n3c,32,02\r\n");
    h_.writeResults = {ZEP3D_OK, ZEP3D_ERR_DEVICE | 5};
    EXPECT_EQ(SendSettingFile(h_.controller, path, h_.context), 1);
    EXPECT_EQ(h_.fake.Calls(),
              Seq({kOpenCalls,
                   {"I2CWrite(0000003c,2,00000000)", "I2CWrite(0000003c,2,00000000)",
                    Box("No.1 I2C Write Wrror ret=e0000005(3c,31,ff\n)")},
                   kCloseCalls}));
}

// A binary file sends the lines that parse, each text up to a NUL byte, and ends at a failing
// write like any other file.
TEST_F(SettingSenderTest, BinaryFileStopsAtAFailingWrite) {
    // The explicit length of 31 is needed because a plain literal would end at its first NUL; it
    // must be adjusted whenever the bytes change. Line one is cut to "3c,30", line two does not
    // parse and is skipped, and line three is cut to "50,01", which also removes its line feed
    // from the quoted text. The last line must not be sent.
    const std::string path =
        FileWith(std::string("3c,30\0\x01\xff\n"
                             "\x80\x81\xfe,\x02\n"
                             "50,01\0zz\r\n"
                             "3c,31\n",
                             31));
    h_.writeResults = {ZEP3D_OK, ZEP3D_ERR_DEVICE | 0x12};
    EXPECT_EQ(SendSettingFile(h_.controller, path, h_.context), 1);
    EXPECT_EQ(h_.written, (std::vector<Bytes>{{0x30}, {0x01}}));
    EXPECT_EQ(h_.fake.CountCalls("Box("), 1);
    // Third from the end, because Close(1) and DeviceRelease follow the box.
    EXPECT_EQ(h_.fake.Calls().at(h_.fake.Calls().size() - 3),
              Box("No.1 I2C Write Wrror ret=e0000012(50,01)"));
}

// The file is read before the board is opened, which is why the log stays empty. Besides a missing
// file, the list holds a folder, a pipe without a writer, a device that never ends and an empty
// path, so reading must neither block nor run on for ever.
TEST_F(SettingSenderTest, FileThatCannotBeReadIsSkippedSilently) {
    ASSERT_EQ(::mkfifo(folder_.File("pipe").c_str(), 0600), 0);  // would block an open for ever
    for (const std::string& path :
         {folder_.File("missing.dat"), folder_.Path().string(), folder_.File("pipe"),
          std::string("/dev/zero"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SendSettingFile(h_.controller, path, h_.context), 0);
        EXPECT_EQ(h_.fake.Calls(), Calls{});
    }
}

// A readable file without lines still returns 1, which sets it apart from an unreadable one, where
// 0 comes back and the board is not touched.
TEST_F(SettingSenderTest, EmptyFileOpensAndClosesTheBoardOnly) {
    EXPECT_EQ(SendSettingFile(h_.controller, FileWith(""), h_.context), 1);
    EXPECT_EQ(h_.fake.Calls(), Seq({kOpenCalls, kCloseCalls}));
}

TEST_F(SettingSenderTest, BoardThatCannotBeOpenedGetsNothing) {
    h_.DetachBoard();
    EXPECT_EQ(SendSettingFile(h_.controller, FileWith("3c,30,01\n"), h_.context), 0);
    EXPECT_EQ(h_.fake.Calls(),
              (Calls{"EnumDevice(count,1)", Box("A ZEP device cannot be opened.")}));
}

TEST_F(SettingSenderTest, OpenBoardStaysOpenAfterTheFile) {
    h_.OpenBoard();
    // This result applies to all writes, not just the next one, so the single write in the log
    // shows that the second line was not tried.
    h_.fake.i2cWriteResult = ZEP3D_ERR_PARAMETER;
    EXPECT_EQ(SendSettingFile(h_.controller, FileWith("3c,30,01\n3c,31\n"), h_.context), 1);
    EXPECT_EQ(h_.fake.Calls(), (Calls{"I2CWrite(0000003c,2,00000000)",
                                      Box("No.1 I2C Write Wrror ret=f0000004(3c,30,01\n)")}));
    EXPECT_TRUE(h_.controller.IsOpen());
}

// Slots 1 and 3 present, paths for 1, 2 and 3: slot 1's file fails, slot 3 still gets its own,
// and slot 3 becomes the selected board.
TEST_F(SettingSenderTest, SendsGoesToEveryPresentSlotWithAPath) {
    // Replaces the harness's single board. Slot 2 then has a path but no board, and slot 4 counts
    // as present but has no path; both must be passed over.
    h_.fake.boards = {1u << 16, 3u << 16};
    const std::array<std::string, 4> paths = {FileWith("3c,01\n", "one.dat"),
                                              FileWith("3c,02\n", "two.dat"),
                                              FileWith("3c,03\n", "three.dat"), ""};
    // One scripted failure is used up by slot 1's write; slot 3's write then falls back to the
    // fake's own result.
    h_.writeResults = {ZEP3D_ERR_DEVICE | 5};
    const auto present = [](int slot) { return slot == 1 || slot == 3 || slot == 4; };
    const auto controllerOfSlot = [&](int slot) -> ChannelController& {
        return h_.ControllerOfSlot(slot);
    };
    // Makes the controllers before the round starts. ControllerOfSlot clears the call log when it
    // first makes one, so creating slot 3's during the round would wipe the calls of slot 1 that
    // are counted below.
    for (int slot = 1; slot <= 4; ++slot) controllerOfSlot(slot);
    EXPECT_EQ(SendSettingFiles(controllerOfSlot, paths, present, h_.context), 3);
    EXPECT_EQ(h_.written, (std::vector<Bytes>{{0x01}, {0x03}}));
    EXPECT_EQ(h_.fake.CountCalls("DeviceSelect(00010000)"), 1);
    EXPECT_EQ(h_.fake.CountCalls("DeviceSelect(00030000)"), 1);
    EXPECT_EQ(h_.fake.CountCalls("Box("), 1);
    EXPECT_EQ(h_.fake.CountCalls("Box(No.1 I2C Write Wrror ret=e0000005(3c,01\n))"), 1);

    // With no path at all there is no slot to report, even though some are present, so the result
    // is empty and not a slot number.
    EXPECT_EQ(SendSettingFiles(controllerOfSlot, {"", "", "", ""}, present, h_.context),
              std::nullopt);
}

}  // namespace
}  // namespace zep3d::viewer::test
