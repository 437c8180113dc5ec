// SPDX-License-Identifier: LGPL-2.1-or-later
// Register access: the bytes on the bus, the field checks, the open-close bracket and the
// messages of the Read and Write commands.
#include "viewer/console/register_access.h"

#include <gtest/gtest.h>

#include <array>

#include "console_harness.h"

namespace zep3d::viewer::test {
namespace {

const std::string kBadSlave = Box("Do not get slave address.");
const std::string kBadSub = Box("Do not get sub address.");
const std::string kBadValue = Box("Do not get write value.");

TEST(RegisterOperationTest, RegisterByteGoesFirstInOneTransfer) {
    ConsoleHarness h;
    h.OpenBoard();
    const std::array<std::uint8_t, 2> data = {0x11, 0x22};
    EXPECT_EQ(I2CRegWrite(h.controller, 0x3c, 0x30, 0x5, data), ZEP3D_OK);
    EXPECT_EQ(h.fake.lastWritten, (std::vector<std::uint8_t>{0x30, 0x11, 0x22}));

    h.fake.readValues = {0x03, 0x40, 0x42};
    std::array<std::uint8_t, 3> read{};
    EXPECT_EQ(I2CRegRead(h.controller, 0x08, 0x09, 0, read), ZEP3D_OK);
    EXPECT_EQ(read, (std::array<std::uint8_t, 3>{0x03, 0x40, 0x42}));
    // Neither operation opens or closes: only the transfers reach the library.
    EXPECT_EQ(h.fake.Calls(),
              (Calls{"I2CWrite(0000003c,3,00000005)", "I2CWrite(00000008,1,80000000)",
                     "I2CRead(00000008,3,80000000)"}));

    h.fake.i2cWriteResult = ZEP3D_ERR_PARAMETER;
    EXPECT_EQ(I2CRegRead(h.controller, 0x80, 0x09, 0, read), ZEP3D_ERR_PARAMETER);
}

TEST(RegisterCommandTest, WritePutsRegisterAndValueOnTheBusInOneWrite) {
    struct Case {
        RegisterFields fields;
        const char* call;
        std::vector<std::uint8_t> bytes;
    };
    const std::string longValue = std::string(253, '0') + "ff";  // 255 characters
    const Case cases[] = {
        {{"3c", "0A", "ff"}, "I2CWrite(0000003c,2,00000000)", {0x0a, 0xff}},
        {{"3C", "1234", "100"}, "I2CWrite(0000003c,2,00000000)", {0x34, 0x00}},
        {{"108", "0", longValue}, "I2CWrite(00000008,2,00000000)", {0x00, 0xff}},
        {{"123456789", "fedcba987", "1"}, "I2CWrite(00000089,2,00000000)", {0x87, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields.slaveId) + " " + std::string(c.fields.subAddress));
        ConsoleHarness h;
        EXPECT_TRUE(WriteRegister(h.controller, c.fields, h.context));
        EXPECT_EQ(h.fake.Calls(), Seq({kOpenCalls, {c.call}, kCloseCalls}));
        EXPECT_EQ(h.fake.lastWritten, c.bytes);
        EXPECT_FALSE(h.controller.IsOpen());
    }
}

TEST(RegisterCommandTest, ReadShowsTheValueAsTwoUpperCaseDigits) {
    ConsoleHarness h;
    h.fake.readValues = {0x0a};
    // The Value box is not read by Read, whatever it holds.
    EXPECT_EQ(ReadRegister(h.controller, {"3c", "0a", "not hex"}, h.context), "0A");
    EXPECT_EQ(h.fake.Calls(),
              Seq({kOpenCalls,
                   {"I2CWrite(0000003c,1,80000000)", "I2CRead(0000003c,1,80000000)"},
                   kCloseCalls}));
    EXPECT_EQ(h.fake.lastWritten, std::vector<std::uint8_t>{0x0a});
    h.fake.readValues = {5};
    EXPECT_EQ(ReadRegister(h.controller, {"3c", "0a", ""}, h.context), "05");
}

// The first invalid field is the only one reported; nothing reaches the bus, and a board opened
// for the command is closed after the box.
TEST(RegisterCommandTest, FirstInvalidFieldIsReportedBeforeTheClose) {
    struct Case {
        RegisterFields fields;
        std::string box;
    };
    const std::string tooLong(256, '1');
    const std::string farTooLong(300, 'f');
    const Case cases[] = {
        {{"", "", ""}, kBadSlave},
        {{"0x3c", "0a", "ff"}, kBadSlave},
        {{"3c ", "0a", "ff"}, kBadSlave},
        {{" 3c", "0a", "ff"}, kBadSlave},
        {{"-1", "0a", "ff"}, kBadSlave},
        {{"+3c", "0a", "ff"}, kBadSlave},
        {{tooLong, "0a", "ff"}, kBadSlave},
        {{"3\xef\xbd\x83", "0a", "ff"}, kBadSlave},  // a full-width letter c
        {{"3c", "", "zz"}, kBadSub},
        {{"3c", "0a h", "ff"}, kBadSub},
        {{"3c", "\xc3\xa9", "ff"}, kBadSub},
        {{"3c", "0a", ""}, kBadValue},
        {{"3c", "0a", "1 2"}, kBadValue},
        {{"3c", "0a", farTooLong}, kBadValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box + " [" + std::string(c.fields.slaveId) + "|" +
                     std::string(c.fields.subAddress) + "|" + std::string(c.fields.value) + "]");
        ConsoleHarness h;
        EXPECT_FALSE(WriteRegister(h.controller, c.fields, h.context));
        EXPECT_EQ(h.fake.Calls(), Seq({kOpenCalls, {c.box}, kCloseCalls}));
        if (c.box == kBadValue) continue;  // Read never looks at the Value box
        h.fake.ClearCalls();
        EXPECT_EQ(ReadRegister(h.controller, c.fields, h.context), std::nullopt);
        EXPECT_EQ(h.fake.Calls(), Seq({kOpenCalls, {c.box}, kCloseCalls}));
    }
}

TEST(RegisterCommandTest, RefusedTransferIsReportedWithoutItsCode) {
    ConsoleHarness h;
    h.fake.i2cWriteResult = ZEP3D_ERR_PARAMETER;  // as the library answers slave 0x80
    EXPECT_FALSE(WriteRegister(h.controller, {"80", "0a", "ff"}, h.context));
    EXPECT_EQ(h.fake.Calls(), Seq({kOpenCalls,
                                   {"I2CWrite(00000080,2,00000000)", Box("Do not write I2C.")},
                                   kCloseCalls}));

    h.fake.ClearCalls();
    EXPECT_EQ(ReadRegister(h.controller, {"80", "0a", "55"}, h.context), std::nullopt);
    EXPECT_EQ(
        h.fake.Calls(),
        Seq({kOpenCalls, {"I2CWrite(00000080,1,80000000)", Box("Do not read I2C.")}, kCloseCalls}));

    // A read whose address phase passes and whose read phase fails.
    h.fake.i2cWriteResult = ZEP3D_OK;
    h.fake.i2cReadResult = ZEP3D_ERR_DEVICE | 5;
    h.fake.ClearCalls();
    EXPECT_EQ(ReadRegister(h.controller, {"3c", "0a", ""}, h.context), std::nullopt);
    EXPECT_EQ(h.fake.Calls().at(h.fake.Calls().size() - 3), Box("Do not read I2C."));
}

TEST(RegisterCommandTest, BoardThatCannotBeOpenedEndsTheCommandBeforeTheFields) {
    ConsoleHarness h;
    h.DetachBoard();
    EXPECT_FALSE(WriteRegister(h.controller, {"", "", ""}, h.context));
    EXPECT_EQ(ReadRegister(h.controller, {"3c", "0a", ""}, h.context), std::nullopt);
    EXPECT_EQ(h.fake.Calls(),
              (Calls{"EnumDevice(count,1)", Box("A ZEP device cannot be opened."),
                     "EnumDevice(count,1)", Box("A ZEP device cannot be opened.")}));
}

// While monitoring holds the board open, a command uses it as it is and leaves it open, on the
// success path and on every failing one.
TEST(RegisterCommandTest, OpenBoardIsUsedAndLeftOpen) {
    ConsoleHarness h(2);
    h.OpenBoard();
    EXPECT_TRUE(WriteRegister(h.controller, {"3c", "0a", "ff"}, h.context));
    EXPECT_FALSE(WriteRegister(h.controller, {"3c", "0a", "x"}, h.context));
    h.fake.i2cWriteResult = ZEP3D_ERR_PARAMETER;
    EXPECT_EQ(ReadRegister(h.controller, {"3c", "0a", ""}, h.context), std::nullopt);
    EXPECT_EQ(h.fake.Calls(), (Calls{"I2CWrite(0000003c,2,00000000)", kBadValue,
                                     "I2CWrite(0000003c,1,80000000)", Box("Do not read I2C.")}));
    EXPECT_TRUE(h.controller.IsOpen());
}

// Each board call runs under its own watch, released before any box: an operator who reads a
// message is never taken for a stalled board.
TEST(RegisterCommandTest, EachBoardCallIsWatchedAndNoBoxIs) {
    ConsoleHarness h;
    h.context.watch = [&](ChannelController&) {
        h.fake.Record("Watch");
        return std::shared_ptr<void>(nullptr, [&](void*) { h.fake.Record("Unwatch"); });
    };
    h.fake.i2cWriteResult = ZEP3D_ERR_DEVICE | 5;
    EXPECT_FALSE(WriteRegister(h.controller, {"3c", "0a", "ff"}, h.context));
    EXPECT_EQ(h.fake.Calls(), Seq({{"Watch"},
                                   kOpenCalls,
                                   {"Unwatch", "Watch", "I2CWrite(0000003c,2,00000000)"},
                                   {"Unwatch", Box("Do not write I2C."), "Watch"},
                                   kCloseCalls,
                                   {"Unwatch"}}));
}

}  // namespace
}  // namespace zep3d::viewer::test
