// SPDX-License-Identifier: LGPL-2.1-or-later
// Library-level scenarios that hold for any board the device directory holds: the simulator
// by default, a real board when ZEP3D_CONFORMANCE_REAL=1 (skipped when none is attached).
// Scenarios that need injected faults run on the simulator only. The same scenarios run over
// the library's other paths to a simulated board:
// - ZEP3D_CONFORMANCE_USB: the board is a USB device of an emulated bus, reached through the
//   library's libusb binding (skipped without umockdev's preload);
// - ZEP3D_CONFORMANCE_EXCLUSIVE: the board answers one connection at a time, as a claimed USB
//   interface does (every other connection's exchanges but bus resets fail with EBUSY);
// - ZEP3D_CONFORMANCE_TCP: the board is served on loopback TCP, reached through the simulator
//   port, and faults go over the simulator's control connection;
// - ZEP3D_CONFORMANCE_REMOTE: as TCP, but the simulator is a daemon another program started,
//   which ZEP3D_SIMULATOR names (the Windows build under wine). Each fixture then needs a
//   daemon of its own, serving one board as the fixture describes (see tests/windows).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "boardsim/model/checksum.h"
#include "devlib/port/simulator_port.h"
#include "devlib/src/system_errors.h"
#include "wire/board_protocol.h"
#include "zep3d.h"

#ifndef ZEP3D_CONFORMANCE_REMOTE
#include <jpeglib.h>

#include "boardsim/control/line_commands.h"
#include "boardsim/simulator.h"
#include "devlib/port/device_directory.h"
#include "devlib/src/reset_pause.h"
#include "wire/device_folder.h"
#endif
#ifdef _WIN32
#include "tests/support/windows_helper_process.h"
#endif

#ifdef ZEP3D_CONFORMANCE_USB
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/support/usb_emulation/emulated_usb_bus.h"
#endif

namespace zep3d::lib::test {
namespace {

using namespace std::chrono_literals;

// Polls `condition` for up to ten seconds.
template <class Condition>
bool WaitUntil(Condition condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

#ifndef ZEP3D_CONFORMANCE_REMOTE
namespace sim = zep3d::boardsim;

bool RealBoard() {
    const char* v = std::getenv("ZEP3D_CONFORMANCE_REAL");
    return v && std::strcmp(v, "1") == 0;
}
#endif

// The simulator's control connection: one command line out, one answer line back.
class ControlConnection {
public:
    // Connects as ZEP3D_SIMULATOR and ZEP3D_SIMULATOR_KEY_FILE say; false when they do not.
    bool Connect() {
        const char* address = std::getenv("ZEP3D_SIMULATOR");
        const char* keyFile = std::getenv("ZEP3D_SIMULATOR_KEY_FILE");
        auto where = address ? wire::ParseSimulatorAddress(address) : std::nullopt;
        auto key = keyFile ? ReadSimulatorKey(keyFile) : std::nullopt;
        if (!where || !key) return false;
        uint32_t error = 0;
        socket_ = ConnectToSimulator(*where, *key, wire::kControlClass, 0, error);
        return socket_ != net::kNoSocket;
    }
    ~ControlConnection() {
        if (socket_ != net::kNoSocket) net::CloseSocket(socket_);
    }
    std::string Run(const std::string& line) {
        std::string out = line + "\n";
        net::Piece piece{out.data(), out.size()};
        if (net::SendAll(socket_, &piece, 1)) return "error: connection lost";
        std::string answer;
        char c;
        while (answer.size() < 256 && net::ReceiveAll(socket_, &c, 1) == 0 && c != '\n')
            answer += c;
        return answer;
    }

private:
    net::Socket socket_ = net::kNoSocket;
};

class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef ZEP3D_CONFORMANCE_REMOTE
        if (!std::getenv("ZEP3D_SIMULATOR")) GTEST_SKIP() << "needs ZEP3D_SIMULATOR";
        control.emplace();
        ASSERT_TRUE(control->Connect()) << "cannot reach the simulator's control connection";
#else
        if (!RealBoard()) {
            // The directory the test was given, read before an emulated bus replaces it.
            static const std::string directory = wire::DeviceDirectory().value_or("");
#ifdef ZEP3D_CONFORMANCE_USB
            if (!zep3d::test::usbemu::EmulatedUsbBus::Available())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
#endif
            sim::SimulatorOptions options;
            options.deviceDir = directory;
            options.boards = {GetBoardConfig()};
#ifdef ZEP3D_CONFORMANCE_TCP
            options.tcp = wire::SimulatorAddress{0x7F000001, 0};
#endif
            simulator.emplace(std::move(options));
#ifdef ZEP3D_CONFORMANCE_TCP
            // The library finds the board through the simulator port, not the directory.
            setenv("ZEP3D_SIMULATOR",
                   wire::FormatSimulatorAddress(*simulator->TcpAddress()).c_str(), 1);
            setenv("ZEP3D_SIMULATOR_KEY_FILE", simulator->KeyFile().c_str(), 1);
            control.emplace();
            ASSERT_TRUE(control->Connect());
#endif
#ifdef ZEP3D_CONFORMANCE_USB
            // The board's socket stays unused: the library finds the board on the USB bus.
            usb.emplace();
            usb->AddBoard(simulator->GetBoard(0), GetBoardConfig().interfaceClass);
            setenv("ZEP3D_DEVICE_DIR", usb->DeviceDirectory().c_str(), 1);
#endif
        }
#endif
        ZEP3D1_Init();
        uint32_t count = 0, ids[8] = {};
        if (ZEP3D1_EnumDevice(1, &count, ids) != ZEP3D_OK || count == 0)
            GTEST_SKIP() << "no board attached";
        ZEP3D1_DeviceSelect(ids[0]);
        ASSERT_EQ(ZEP3D1_Open(1), ZEP3D_OK);
    }
    void TearDown() override {
        ZEP3D1_Close(1);
        ZEP3D1_DeviceRelease();
        ZEP3D1_End();
#ifdef ZEP3D_CONFORMANCE_USB
        usb.reset();  // before the boards it serves
#endif
        control.reset();
#ifdef ZEP3D_CONFORMANCE_TCP
        unsetenv("ZEP3D_SIMULATOR");
        unsetenv("ZEP3D_SIMULATOR_KEY_FILE");
#endif
#ifndef ZEP3D_CONFORMANCE_REMOTE
        simulator.reset();
#endif
    }
#ifndef ZEP3D_CONFORMANCE_REMOTE
    // The board of the fixture (a remote simulator is started with the same description).
    virtual sim::BoardConfig GetBoardConfig() {
        sim::BoardConfig config;
        config.number = 1;
        config.resetDelayMs = 300;
#ifdef ZEP3D_CONFORMANCE_EXCLUSIVE
        config.exclusive = true;  // one handle drives the board, as a claimed USB interface
#endif
        return config;
    }
#endif
    // Whether the board is a simulated one, whose faults the test can inject.
    bool Simulated() const {
#ifdef ZEP3D_CONFORMANCE_REMOTE
        return true;
#else
        return simulator.has_value();
#endif
    }
    void NeedSimulator() {
        if (!Simulated()) GTEST_SKIP() << "needs the simulator";
    }
    // Runs a simulator command on the board (position 0), over the control connection where
    // there is one; the answer's words after "ok".
    std::string Simulate(const std::string& command) {
        std::string line = command + " 0";
        if (size_t space = command.find(' '); space != std::string::npos)
            line = command.substr(0, space) + " 0" + command.substr(space);
#ifndef ZEP3D_CONFORMANCE_REMOTE
        std::string answer = control ? control->Run(line) : sim::RunLineCommand(*simulator, line);
#else
        std::string answer = control->Run(line);
#endif
        EXPECT_EQ(answer.substr(0, 2), "ok") << line << ": " << answer;
        return answer.size() > 3 ? answer.substr(3) : "";
    }

    // Polls the frame state until a frame waits (bounded).
    uint32_t WaitForFrame() {
        uint32_t state = 0, result = ZEP3D_OK;
        for (int i = 0; i < 400 && result == ZEP3D_OK && state != 2; ++i) {
            result = ZEP3D1_GetStatus2(&state);
            if (state != 2) std::this_thread::sleep_for(5ms);
        }
        return result == ZEP3D_OK && state != 2 ? 0xFFFFFFFF : result;
    }

    // Fetches one frame; returns its header and the bytes that arrived.
    std::pair<ZEP3D_FRAME_HEADER, uint32_t> FetchFrame(std::vector<uint8_t>& buffer) {
        EXPECT_EQ(WaitForFrame(), ZEP3D_OK);
        ZEP3D_FRAME_HEADER header{};
        EXPECT_EQ(ZEP3D1_MonGetHeader(&header), ZEP3D_OK);
        uint32_t size = (header.MonSizeW * header.MonSizeH * 2 + 63) / 64 * 64;
        buffer.assign(size ? size : 64, 0);
        uint32_t got = 0;
        EXPECT_EQ(ZEP3D1_MonGetFrame(buffer.data(), uint32_t(buffer.size()), &got), ZEP3D_OK);
        return {header, got};
    }

#ifndef ZEP3D_CONFORMANCE_REMOTE
    std::optional<sim::Simulator> simulator;
#endif
    std::optional<ControlConnection> control;
#ifdef ZEP3D_CONFORMANCE_USB
    std::optional<zep3d::test::usbemu::EmulatedUsbBus> usb;
#endif
};

TEST_F(Conformance, StatusReportsTheBoardAndItsPicture) {
    ZEP3D_STATUS status{};
    ASSERT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);
    EXPECT_GT(status.OrgSizeW, 0u);
    EXPECT_GT(status.OrgSizeH, 0u);
    if (Simulated()) {
        EXPECT_EQ(status.BoardNo, 1u);
        EXPECT_EQ(status.OrgSizeW, 640u);
        EXPECT_EQ(status.OrgSizeH, 480u);
    }
    uint32_t state = 99;
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), ZEP3D_OK);
    EXPECT_NE(state, 2u);  // nothing streams yet
}

TEST_F(Conformance, StreamStartStopAndRestartDeliverWholeFrames) {
    for (uint32_t width : {640u, 320u}) {
        ZEP3D_MON_PARAM window{0, 0, width, 240};
        ASSERT_EQ(ZEP3D1_MonStart(&window), ZEP3D_OK);
        std::vector<uint8_t> buffer;
        for (int frame = 0; frame < 3; ++frame) {
            auto [header, got] = FetchFrame(buffer);
            EXPECT_EQ(header.MonSizeW, width);
            EXPECT_EQ(header.MonSizeH, 240u);
            EXPECT_EQ(got, width * 240 * 2);
            if (Simulated()) {
                EXPECT_EQ(header.FrameRate100, 3000u);
            }
        }
        ASSERT_EQ(ZEP3D1_MonStop(), ZEP3D_OK);
    }
}

// Frames whose bytes name their offset (the simulator's offsets picture): how many of the
// first `got` bytes differ from that.
size_t BytesOffPattern(const std::vector<uint8_t>& frame, uint32_t got) {
    size_t wrong = 0;
    for (size_t i = 0; i < got; ++i) wrong += frame[i] != uint8_t(i ^ (i >> 8) ^ (i >> 16));
    return wrong;
}

class FixedPicture : public Conformance {
protected:
#ifndef ZEP3D_CONFORMANCE_REMOTE
    sim::BoardConfig GetBoardConfig() override {
        sim::BoardConfig config = Conformance::GetBoardConfig();
        config.picture = sim::PictureKind::kOffsets;
        return config;
    }
#endif
};

TEST_F(FixedPicture, FramesArriveByteForByte) {
    NeedSimulator();
    // A frame of whole 512-byte packets and one that ends in a short packet.
    for (auto [width, height] : {std::pair{640u, 480u}, std::pair{322u, 101u}}) {
        ZEP3D_MON_PARAM window{0, 0, width, height};
        ASSERT_EQ(ZEP3D1_MonStart(&window), ZEP3D_OK);
        std::vector<uint8_t> buffer;
        for (int frame = 0; frame < 2; ++frame) {
            auto [header, got] = FetchFrame(buffer);
            ASSERT_EQ(got, width * height * 2);
            EXPECT_EQ(BytesOffPattern(buffer, got), 0u)
                << width << "x" << height << " frame " << frame;
        }
        ASSERT_EQ(ZEP3D1_MonStop(), ZEP3D_OK);
    }
}

// A board of the single-pair class, whose command pipes carry its frames too.
class SinglePairBoard : public FixedPicture {
#ifndef ZEP3D_CONFORMANCE_REMOTE
    sim::BoardConfig GetBoardConfig() override {
        sim::BoardConfig config = FixedPicture::GetBoardConfig();
        config.interfaceClass = wire::driver::InterfaceClass::kSinglePair;
        return config;
    }
#endif
};

TEST_F(SinglePairBoard, AnswersAndStreamsOnItsCommandPipes) {
    NeedSimulator();
    ZEP3D_STATUS status{};
    ASSERT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);
    EXPECT_EQ(status.BoardNo, 1u);
    ZEP3D_MON_PARAM window{0, 0, 640, 480};
    ASSERT_EQ(ZEP3D1_MonStart(&window), ZEP3D_OK);
    std::vector<uint8_t> buffer;
    auto [header, got] = FetchFrame(buffer);
    ASSERT_EQ(got, 640u * 480 * 2);
    EXPECT_EQ(BytesOffPattern(buffer, got), 0u);
    EXPECT_EQ(ZEP3D1_MonStop(), ZEP3D_OK);
}

TEST_F(Conformance, UnbalancedStopLeavesTheBoardUsable) {
    EXPECT_EQ(ZEP3D1_MonStop(), ZEP3D_OK);
    EXPECT_EQ(ZEP3D1_MonStop(), ZEP3D_OK);
    ZEP3D_STATUS status{};
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);
}

TEST_F(Conformance, SensorRegisterWriteThenRead) {
    const uint8_t write[] = {0x30, 0x12, 0xA5, 0x5A};  // 16-bit address, two values
    ASSERT_EQ(ZEP3D1_I2COneBlockWrite(0x3C, 4, 0, write), ZEP3D_OK);
    const uint8_t address[] = {0x30, 0x12};
    ASSERT_EQ(ZEP3D1_I2COneBlockWrite(0x3C, 2, wire::kI2COptionsRead, address), ZEP3D_OK);
    uint8_t read[2] = {};
    ASSERT_EQ(ZEP3D1_I2COneBlockRead(0x3C, 2, wire::kI2COptionsRead, read), ZEP3D_OK);
    EXPECT_EQ(read[0], 0xA5);
    EXPECT_EQ(read[1], 0x5A);
}

TEST_F(Conformance, AbsentI2CSlaveIsTheBoardsError) {
    NeedSimulator();
    const uint8_t reg = 0;
    uint32_t result = ZEP3D1_I2COneBlockWrite(0x55, 1, 0, &reg);
    EXPECT_TRUE(ZEP3D_IS_DEVICE_ERROR(result));
    EXPECT_NE(result, ZEP3D_ERR_DEVICE);
}

TEST_F(Conformance, GpioValuesPersistAndDescriptorsRead) {
    uint32_t value = 0x5A;
    ASSERT_EQ(ZEP3D1_GpioAcc(ZEP3D_GPIO_WRITE, 2, &value), ZEP3D_OK);
    value = 0;
    ASSERT_EQ(ZEP3D1_GpioAcc(ZEP3D_GPIO_READ, 2, &value), ZEP3D_OK);
    EXPECT_EQ(value, 0x5Au);
    for (uint32_t kind = 0; kind <= 3; ++kind) EXPECT_EQ(ZEP3D1_GetUSBDesc(kind), ZEP3D_OK) << kind;
}

TEST_F(Conformance, ImagesArriveByteForByte) {
    NeedSimulator();
    std::vector<uint8_t> image(70000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + 7);
    ASSERT_EQ(ZEP3D1_FpgaUpdate(image.data(), uint32_t(image.size())), ZEP3D_OK);
    ASSERT_EQ(ZEP3D1_FirmwareUpdate(image.data(), 100), ZEP3D_OK);
    // "SIZE CRC" of what the board received, as the simulator reports it.
    auto expected = [&](size_t size) {
        char text[32];
        std::snprintf(text, sizeof text, "%zu %08x", size,
                      boardsim::Crc32Update(0, image.data(), size));
        return std::string(text);
    };
    EXPECT_EQ(Simulate("image 2"), expected(image.size()));  // the FPGA image
    EXPECT_EQ(Simulate("image 0"), expected(100));           // the firmware
}

#ifdef ZEP3D_CONFORMANCE_REMOTE
// Without a JPEG decoder: the size in the frame header of what starts as a JPEG, or {0, 0}.
std::pair<unsigned, unsigned> DecodeJpeg(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return {0, 0};
    for (size_t i = 2; i + 9 <= size && data[i] == 0xFF;
         i += 2 + size_t(data[i + 2] << 8 | data[i + 3])) {
        if (data[i + 1] == 0xC0)
            return {unsigned(data[i + 7] << 8 | data[i + 8]),
                    unsigned(data[i + 5] << 8 | data[i + 6])};
        if (data[i + 1] == 0xDA) break;  // image data before any frame header
    }
    return {0, 0};
}
#else
// Decodes a JPEG from memory; returns its size, or {0, 0} when it does not decode.
std::pair<unsigned, unsigned> DecodeJpeg(const uint8_t* data, size_t size) {
    struct Error {
        jpeg_error_mgr base;
        std::jmp_buf jump;
    } error;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<Error*>(c->err)->jump, 1);
    };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return {0, 0};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<uint8_t> row(info.output_width * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    std::pair<unsigned, unsigned> result{info.output_width, info.output_height};
    jpeg_destroy_decompress(&info);
    return result;
}
#endif

TEST_F(Conformance, RecordedFramesAreRebuiltIntoDecodableJpegs) {
    NeedSimulator();
    const uint32_t frames[3] = {5, 0, 0};  // record five frames
    ASSERT_EQ(ZEP3D1_RecStart(frames), ZEP3D_OK);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(ZEP3D1_RecStop(), ZEP3D_OK);
    ZEP3D_REC_HEADER header{};
    ASSERT_EQ(ZEP3D1_RecGetHeader(&header), ZEP3D_OK);
    const uint32_t indexSize = header.IndexSize;  // a packed field: copied first
    ASSERT_GE(indexSize, 32u * 2);
    const uint32_t size = wire::kRecordSecondBank * 2;
    std::vector<uint8_t> memory(size);
    uint32_t got = 0;
    ASSERT_EQ(ZEP3D1_RecGetFrames(memory.data(), size, &got), ZEP3D_OK);
    ASSERT_GT(got, 0u);

    // Walk the slots as the rebuild placed them: even frames from 0, odd from 64 MiB.
    uint64_t next[2] = {0, wire::kRecordSecondBank};
    unsigned decoded = 0;
    for (unsigned frame = 0;; ++frame) {
        uint64_t& bank = next[frame % 2];
        const uint8_t* slot = &memory[bank];
        uint32_t a = wire::LoadBe32(slot + 12);
        if ((wire::LoadBe32(slot) & 0x7FFFFFFF) == 0 || a == 0) break;
        auto [w, h] = DecodeJpeg(slot + 64, a);
        EXPECT_EQ(w, 160u) << "frame " << frame;
        EXPECT_EQ(h, 120u) << "frame " << frame;
        ++decoded;
        bool last = slot[0] & 0x80;
        bank += uint64_t(a) + 64;
        if (last) break;
    }
    EXPECT_EQ(decoded, 5u);
}

TEST_F(Conformance, BusResetFreesACallStuckOnAStalledBoard) {
    NeedSimulator();
    Simulate("stall");
    std::atomic<uint32_t> result{0};
    std::thread stuck([&] {
        uint32_t state = 0;
        result = ZEP3D1_GetStatus2(&state);
    });
    // The reset frees only a call that waits on the board already; one that came later would
    // wait for good.
    const bool reached = WaitUntil([&] { return Simulate("waiting") != "0"; });
    EXPECT_TRUE(reached) << "the call never reached the board";
    if (!reached) Simulate("release");  // end the call rather than hang
    EXPECT_EQ(result.load(), 0u);       // still waiting for the board
    EXPECT_EQ(ZEP3D1_BusReset(), ZEP3D_OK);
    stuck.join();
    // Ended by the reset, on any binding.
    EXPECT_EQ(result.load(), ZEP3D_ERR_DEVICE | syserr::kCancelled);
    Simulate("release");
    ZEP3D_STATUS status{};
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);  // the same handle works on
}

TEST_F(Conformance, UnplugMidStreamFailsEveryCallCleanlyAndReplugNeedsANewOpen) {
    NeedSimulator();
    ZEP3D_MON_PARAM window{0, 0, 640, 480};
    ASSERT_EQ(ZEP3D1_MonStart(&window), ZEP3D_OK);
    ASSERT_EQ(WaitForFrame(), ZEP3D_OK);
    Simulate("unplug");
    const uint32_t gone = ZEP3D_ERR_DEVICE | syserr::kNoDevice;
    std::vector<uint8_t> buffer(640 * 480 * 2);
    uint32_t got = 7, value = 0, state = 0;
    ZEP3D_STATUS status{};
    ZEP3D_FRAME_HEADER header{};
    ZEP3D_REC_HEADER recHeader{};
    ZEP3D_PARAM param{0x41, 0, 0, 0, 0, 2};
    uint8_t byte = 0;
    EXPECT_EQ(ZEP3D1_MonGetFrame(buffer.data(), uint32_t(buffer.size()), &got), gone);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ZEP3D1_MonGetHeader(&header), gone);
    EXPECT_EQ(ZEP3D1_GetStatus(&status), gone);
    EXPECT_EQ(ZEP3D1_GetStatus2(&state), gone);
    EXPECT_EQ(ZEP3D1_SetParam(&param), gone);
    EXPECT_EQ(ZEP3D1_MonStop(), gone);
    EXPECT_EQ(ZEP3D1_MonStart(&window), gone);
    EXPECT_EQ(ZEP3D1_RecGetHeader(&recHeader), gone);
    EXPECT_EQ(ZEP3D1_RecGetFrames(buffer.data(), 64, &got), gone);
    EXPECT_EQ(ZEP3D1_I2COneBlockWrite(8, 1, 0, &byte), gone);
    EXPECT_EQ(ZEP3D1_I2COneBlockRead(8, 1, 0, &byte), gone);
    EXPECT_EQ(ZEP3D1_GpioAcc(ZEP3D_GPIO_READ, 0, &value), gone);
    EXPECT_EQ(ZEP3D1_FpgaUpdate(&byte, 1), gone);
    EXPECT_EQ(ZEP3D1_GetUSBDesc(0), gone);
    EXPECT_TRUE(ZEP3D_IS_DEVICE_ERROR(ZEP3D1_BusReset()));

    Simulate("plug");
    EXPECT_EQ(ZEP3D1_GetStatus(&status), gone);  // the old handle stays dead
    ASSERT_EQ(ZEP3D1_Close(1), ZEP3D_OK);
    ASSERT_EQ(ZEP3D1_Open(1), ZEP3D_OK);
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);
}

TEST_F(Conformance, DeviceResetReopensTheBoardWhenItComesBack) {
    NeedSimulator();
    ASSERT_EQ(ZEP3D1_DeviceReset(), ZEP3D_OK);
    ZEP3D_STATUS status{};
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);  // the pipes found at the open serve again
}

#ifdef ZEP3D_CONFORMANCE_USB
// usbdevfs gives a board's interface to one open node at a time: a board that another program
// holds is left out of the enumeration, and is listed and opens again once it is let go.
TEST_F(Conformance, BoardHeldByAnotherProgramIsNotListedUntilLetGo) {
    ZEP3D1_Close(1);
    ZEP3D1_DeviceRelease();
    ZEP3D1_End();  // the library lets go of its handle
    auto entry = InterfaceEntry(wire::driver::InterfaceClass::kPrimary, 0);
    ASSERT_TRUE(entry);
    int fd = ::open(entry->c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    unsigned int interface = 0;
    ASSERT_EQ(::ioctl(fd, USBDEVFS_CLAIMINTERFACE, &interface), 0);

    ZEP3D1_Init();
    uint32_t count = 7, ids[8] = {};
    EXPECT_EQ(ZEP3D1_EnumDevice(1, &count, ids), ZEP3D_ERR_NO_DEVICE);
    EXPECT_EQ(count, 0u);

    EXPECT_EQ(::ioctl(fd, USBDEVFS_RELEASEINTERFACE, &interface), 0);
    ::close(fd);
    ASSERT_EQ(ZEP3D1_EnumDevice(1, &count, ids), ZEP3D_OK);
    ASSERT_EQ(count, 1u);
    ZEP3D1_DeviceSelect(ids[0]);
    EXPECT_EQ(ZEP3D1_Open(1), ZEP3D_OK);
    ZEP3D_STATUS status{};
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_OK);
}
#endif

// A board that does not come back from its reset within the library's waits.
class LostBoard : public Conformance {
#ifndef ZEP3D_CONFORMANCE_REMOTE
    sim::BoardConfig GetBoardConfig() override {
        sim::BoardConfig config = Conformance::GetBoardConfig();
        config.resetDelayMs = 60000;
        return config;
    }
#endif
};

TEST_F(LostBoard, DeviceResetGivesNoDeviceAfterItsWaits) {
    NeedSimulator();
#if defined(ZEP3D_CONFORMANCE_USB) || defined(ZEP3D_CONFORMANCE_TCP) || \
    defined(ZEP3D_CONFORMANCE_OWN_CLOCK)
    // The waits on a clock of the test's own (the plain suite of the main build and the Windows
    // suite wait for real):
    // each pause counts its length and lasts only until the board has left.
    std::chrono::milliseconds waited{0};
    GetResetPause() = [&](std::chrono::milliseconds length) {
        waited += length;
        EXPECT_TRUE(WaitUntil([&] { return !simulator->GetBoard(0).Plugged(); }));
    };
    const uint32_t result = ZEP3D1_DeviceReset();
    GetResetPause() = [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); };
    const double seconds = std::chrono::duration<double>(waited).count();
#else
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = ZEP3D1_DeviceReset();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#endif
    EXPECT_EQ(result, ZEP3D_ERR_NO_DEVICE);
    EXPECT_GE(seconds, 11.9);
    ZEP3D_STATUS status{};
    // An empty device record.
    EXPECT_EQ(ZEP3D1_GetStatus(&status), ZEP3D_ERR_DEVICE | syserr::kInvalidHandle);
}

#ifdef ZEP3D_CONFORMANCE_TCP
// A simulator of `boards` on loopback TCP, and the settings that name it.
struct TcpSimulator {
    explicit TcpSimulator(std::vector<sim::BoardConfig> boards)
        : simulator([&] {
              sim::SimulatorOptions options;
              options.deviceDir = wire::DeviceDirectory().value_or("");
              options.boards = std::move(boards);
              options.tcp = wire::SimulatorAddress{0x7F000001, 0};
              return options;
          }()) {
        Use(wire::FormatSimulatorAddress(*simulator.TcpAddress()), simulator.KeyFile().string());
    }
    ~TcpSimulator() {
        unsetenv("ZEP3D_SIMULATOR");
        unsetenv("ZEP3D_SIMULATOR_KEY_FILE");
    }
    static void Use(const std::string& address, const std::string& keyFile) {
        setenv("ZEP3D_SIMULATOR", address.c_str(), 1);
        setenv("ZEP3D_SIMULATOR_KEY_FILE", keyFile.c_str(), 1);
    }
    sim::Simulator simulator;
};

uint32_t BoardsFound() {
    ZEP3D1_Init();
    uint32_t count = 0, ids[8] = {};
    ZEP3D1_EnumDevice(1, &count, ids);
    ZEP3D1_End();
    return count;
}

TEST(SimulatorPort, OnlyTheRightKeyAndALoopbackAddressFindTheBoard) {
    TcpSimulator tcp({sim::BoardConfig{}});
    const std::string address = wire::FormatSimulatorAddress(*tcp.simulator.TcpAddress());
    const std::string keyFile = tcp.simulator.KeyFile().string();
    const std::string wrongKey = std::string(std::getenv("ZEP3D_DEVICE_DIR")) + "/wrong-key";
    std::FILE* file = std::fopen(wrongKey.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("00112233445566778899aabbccddeeff\n", file);
    std::fclose(file);
    struct Case {
        std::string address, keyFile;
        uint32_t found;
    } cases[] = {{address, keyFile, 1},
                 {address, wrongKey, 0},
                 {address, keyFile + ".missing", 0},
                 {address, "", 0},
                 {"192.0.2.1" + address.substr(address.find(':')), keyFile, 0},
                 {"127.0.0.1:0", keyFile, 0},
                 {"nonsense", keyFile, 0}};
    for (const Case& c : cases) {
        TcpSimulator::Use(c.address, c.keyFile);
        EXPECT_EQ(BoardsFound(), c.found) << c.address << " " << c.keyFile;
    }
    std::remove(wrongKey.c_str());
}

// A handle's bus reset goes to its own board even when unplugging and plugging another board
// has moved the positions since the open.
TEST(SimulatorPort, ABusResetReachesItsBoardWhenPositionsHaveMoved) {
    sim::BoardConfig first, second;
    second.number = 2;
    TcpSimulator tcp({first, second});
    tcp.simulator.Unplug(0);
    ZEP3D1_Init();
    uint32_t count = 0, ids[8] = {};
    ASSERT_EQ(ZEP3D1_EnumDevice(1, &count, ids), ZEP3D_OK);
    ASSERT_EQ(count, 1u);
    ZEP3D1_DeviceSelect(ids[0]);  // board 2, at position 0 for now
    ASSERT_EQ(ZEP3D1_Open(1), ZEP3D_OK);
    tcp.simulator.Plug(0);  // board 1 takes position 0 again
    tcp.simulator.Stall(1);
    std::atomic<uint32_t> result{0};
    std::thread stuck([&] {
        uint32_t state = 0;
        result = ZEP3D1_GetStatus2(&state);
    });
    EXPECT_TRUE(WaitUntil([&] { return tcp.simulator.GetBoard(1).WaitingReads() > 0; }));
    EXPECT_EQ(ZEP3D1_BusReset(), ZEP3D_OK);
    for (int i = 0; i < 100 && result == 0; ++i) std::this_thread::sleep_for(20ms);
    if (result == 0) tcp.simulator.Release(1);  // a reset that went astray: free the call
    stuck.join();
    EXPECT_EQ(result.load(), ZEP3D_ERR_DEVICE | syserr::kCancelled);
    ZEP3D1_Close(1);
    ZEP3D1_End();
}
#endif

#ifdef _WIN32
int RunHelper(const std::string& role) {
    return zep3d::test::RunThisProgramWith("--helper " + role);
}

// A board this process opened is in use for another process, and free once it is closed.
TEST_F(Conformance, AnOpenBoardIsInUseForAnotherProcessUntilClosed) {
    EXPECT_EQ(RunHelper("expect-in-use"), 0);
    ASSERT_EQ(ZEP3D1_Close(1), ZEP3D_OK);
    EXPECT_EQ(RunHelper("expect-free"), 0);
    ASSERT_EQ(ZEP3D1_Open(1), ZEP3D_OK);  // as the fixture leaves it
}
#endif

}  // namespace

#ifdef _WIN32
// The helper process: opens the first board and checks the result `role` expects (exit 0).
int HelperMain(const std::string& role) {
    ZEP3D1_Init();
    uint32_t count = 0, ids[8] = {};
    if (ZEP3D1_EnumDevice(1, &count, ids) != ZEP3D_OK || count == 0) return 2;
    ZEP3D1_DeviceSelect(ids[0]);
    uint32_t result = ZEP3D1_Open(1);
    if (result == ZEP3D_OK) ZEP3D1_Close(1);
    ZEP3D1_End();
    if (role == "expect-in-use") return result == ZEP3D_ERR_IN_USE ? 0 : 1;
    if (role == "expect-free") return result == ZEP3D_OK ? 0 : 1;
    return 3;
}
#endif

}  // namespace zep3d::lib::test

#ifdef _WIN32
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--helper") == 0)
        return zep3d::lib::test::HelperMain(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
#endif
