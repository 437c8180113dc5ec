// SPDX-License-Identifier: LGPL-2.1-or-later
// The zep3d program against simulated boards: listing and information as JSON, register access
// on both address widths, setting files, grabs, recordings, updates, usage errors, and boards
// that fail under it (absent, stalled, unplugged mid-grab, Ctrl-C).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "boardsim/simulator.h"
#include "client/board.h"
#include "tool_runner.h"
#include "wire/driver_codes.h"
#include "wire/product_version.h"

namespace zep3d::tool::test {
namespace {

namespace fs = std::filesystem;
namespace sim = zep3d::boardsim;
using namespace std::chrono_literals;

// Runs the zep3d program as a child process against simulated boards that live in this test
// process, then checks its exit status, its output, the files it wrote and the state of the
// boards. Serve turns a list of board descriptions into a simulator under ZEP3D_DEVICE_DIR, which
// the child finds through the inherited environment. RunTool runs the program to its end, while
// Running lets a test unplug a board or send Ctrl-C midway. JSON is judged by jq and pictures by
// ImageMagick. The expected status is 0 for success, 1 for a board or file that fails, and 2 for
// bad usage.
struct BoardSpec {
    uint32_t number;
    uint32_t width = 320;
    uint32_t height = 240;
    wire::driver::InterfaceClass cls = wire::driver::InterfaceClass::kPrimary;
    bool exclusive = false;  // answers one connection at a time, as a claimed USB interface
};

class ZepTool : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::path(std::getenv("ZEP3D_DEVICE_DIR")).parent_path() / "tool-work";
        // A run that was cut short may have left files here, and several tests check that a file
        // is absent or that the folder is empty.
        fs::remove_all(work_);
        fs::create_directories(work_);
    }
    void TearDown() override {
        simulator_.reset();
        fs::remove_all(work_);
    }
    // Must run before the program or Model looks for a board. The boards keep the order of the
    // list, and the tests address them by that position, counted from 0.
    void Serve(std::initializer_list<BoardSpec> specs) {
        sim::SimulatorOptions options;
        options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
        for (const BoardSpec& spec : specs) {
            sim::BoardConfig board;
            board.number = spec.number;
            board.width = spec.width;
            board.height = spec.height;
            board.interfaceClass = spec.cls;
            board.exclusive = spec.exclusive;
            options.boards.push_back(board);
        }
        // The new simulator is built before the assignment destroys an old one, so a test that
        // serves twice has to reset simulator_ in between.
        simulator_ = std::make_unique<sim::Simulator>(std::move(options));
    }
    sim::BoardModel& Model(unsigned position) { return ModelOf(simulator_->GetBoard(position)); }
    static sim::BoardModel& ModelOf(sim::BoardDevice& device) {
        // Hands the model's address out of the callback, so it is read after WithModel has
        // returned. The tests do this once the program they ran has ended.
        return *device.WithModel([](sim::BoardModel& m) { return &m; });
    }
    std::string Path(const std::string& name) const { return (work_ / name).string(); }
    // Runs jq's test `filter` on `json`: true when it holds.
    bool Json(const std::string& json, const std::string& filter) {
        // The file stays in work_ until TearDown, so a test that checks the whole content of the
        // folder must not call Json before that check.
        const std::string file = Path("doc.json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before jq opens it.
        std::ofstream(file) << json;
        // With -e, jq exits with 0 only if its last result is neither false nor null, so a filter
        // may also end in a plain value that just has to be present.
        return RunProgram("jq", {"-e", filter, file}).status == 0;
    }
    // ImageMagick's "WIDTHxHEIGHT FORMAT" of a picture file, empty when it cannot read it.
    std::string Identify(const std::string& file) {
        // The format ends without a newline, so callers can compare the whole result, as in
        // "320x240 PNG".
        const RunResult r = RunProgram("identify", {"-format", "%wx%h %m", file});
        return r.status == 0 ? r.out : "";
    }

    fs::path work_;
    std::unique_ptr<sim::Simulator> simulator_;
};

TEST_F(ZepTool, ListsBothClassesAndDescribesABoardAsJson) {
    Serve({{1, 640, 480}, {5, 320, 240, wire::driver::InterfaceClass::kSinglePair}});
    const RunResult list = RunTool({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    // Board 5 comes second in the listing and still has position 0, because positions count within
    // a class.
    EXPECT_TRUE(Json(list.out, R"(length == 2 and .[0].board == 1 and .[0].class == "primary"
        and .[1].board == 5 and .[1].class == "single-pair" and .[1].position == 0
        and (map(.open_elsewhere) == [false, false]))"))
        << list.out;

    // The class alone is enough to pick a board here, since only one single-pair board is served.
    const RunResult info = RunTool({"info", "--json", "--class", "single-pair"});
    ASSERT_EQ(info.status, 0) << info.err;
    // The filter ends in .descriptors.strings itself: the field has to exist, whatever strings it
    // holds.
    EXPECT_TRUE(Json(info.out, R"(.board == 5 and .picture == {"width": 320, "height": 240}
        and .hw_version == "1.02" and (.board_version | length) == 2 and .descriptors.strings)"))
        << info.out;

    // Without a class, a directory of both classes is ambiguous for one board.
    EXPECT_EQ(RunTool({"info"}).status, 2);
}

// Boards that another program holds are listed with their holder and refused naming it: shared
// ones, which answer every program, and exclusive ones, which answer only their holder, as a
// claimed USB interface does (there the listing learns the board's number from the holder).
TEST_F(ZepTool, ListSeesABoardAnotherProgramHoldsOpen) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive boards" : "shared boards");
        Serve({{.number = 1, .exclusive = exclusive}, {.number = 2, .exclusive = exclusive}});
        // This test process plays the other program: it keeps board 2 open through the client
        // library while the tool runs as its child.
        client::LibraryPool pool({&client::Slot1Library()});
        uint32_t result = 0;
        auto held = client::Board::Open(pool, {.boardNumber = 2}, result);
        ASSERT_NE(held, nullptr) << client::Describe(result);
        const RunResult list = RunTool({"list", "--json"});
        ASSERT_EQ(list.status, 0) << list.err;
        // An exclusive board is claimed whole: no mode of it opens beside its holder.
        EXPECT_TRUE(Json(list.out, R"(map(.board) == [1, 2] and map(.open_elsewhere) == [false, true]
            and .[1].open_mode1 and .[1].open_mode2 == )" + std::string(exclusive ? "true" : "false")))
            << list.out;
        // The holder is named, in the listing and when the board is refused.
        const std::string holder = "tool_test (pid " + std::to_string(getpid()) + ")";
        EXPECT_TRUE(Json(list.out, ".[0].holder == null and .[1].holder == \"" + holder + "\""))
            << list.out;
        // The refusal is timed because it has to come from knowing the holder, not from waiting
        // for a claimed board to answer.
        const auto started = std::chrono::steady_clock::now();
        const RunResult refused = RunTool({"info", "--board", "2"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "zep3d info: opening board 2: in use by " + holder + "\n");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        // The board that nobody holds opens: the listing let go of it.
        EXPECT_EQ(RunTool({"info", "--board", "1"}).status, 0);
        // The client lets go of its board while the simulator still serves it, and the simulator
        // is gone before the next pass serves its own boards.
        held.reset();
        simulator_.reset();
    }
}

// An entry of the device directory that is no board is skipped, and list says why.
TEST_F(ZepTool, ListSaysWhichEntriesItSkipped) {
    Serve({{1}});
    // The stray file goes into the folder of the board's own class, where the listing will meet
    // it. Serve has to come first, because opening a file for writing creates no folders.
    const fs::path classFolder = fs::path(std::getenv("ZEP3D_DEVICE_DIR")) /
                                 wire::driver::ClassGuid(wire::driver::InterfaceClass::kPrimary);
    std::ofstream(classFolder / "0-notes.txt") << "not a board";
    const RunResult list = RunTool({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Json(list.out, R"(length == 1 and .[0].board == 1 and .[0].position == 0)"))
        << list.out;
    // The reason goes to stderr, so stdout stays plain JSON, and a skipped entry does not turn the
    // status into a failure.
    EXPECT_NE(list.err.find("skipped"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("0-notes.txt: neither a socket nor a device node"), std::string::npos)
        << list.err;
}

TEST_F(ZepTool, I2cWritesAndReadsBackOnBothAddressWidths) {
    Serve({{1}});
    struct Case {
        std::vector<std::string> address;  // slave, register (and --reg16)
        std::string value;
        // Reads the register on the board itself. Comparing only the tool's write with its own
        // read would miss an error that both share, such as a wrong register address.
        uint8_t (*onBoard)(sim::BoardModel&);
    };
    // The cases cover an 8-bit register, a 16-bit one, and a register number that fits in one byte
    // but is sent as 16 bits with --reg16. The last also uses decimal: slave 60 is 0x3c, and 52 is
    // stored and read back as 0x34.
    const Case cases[] = {
        {{"0x08", "0x20"},
         "0x05",
         [](sim::BoardModel& m) { return m.I2c().Controller().At(0x20); }},
        {{"0x3c", "0x3008"},
         "0x82",
         [](sim::BoardModel& m) { return m.I2c().Sensor().At(0x3008); }},
        {{"60", "0x12", "--reg16"},
         "52",
         [](sim::BoardModel& m) { return m.I2c().Sensor().At(0x0012); }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> set = {"i2c", "set"}, get = {"i2c", "get"};
        set.insert(set.end(), c.address.begin(), c.address.end());
        get.insert(get.end(), c.address.begin(), c.address.end());
        set.push_back(c.value);
        const RunResult wrote = RunTool(set);
        ASSERT_EQ(wrote.status, 0) << wrote.err;
        const RunResult read = RunTool(get);
        ASSERT_EQ(read.status, 0) << read.err;
        // Base 0 makes stoul follow the prefix, so "0x82" gives 130 and "52" gives 52.
        const auto expected = static_cast<uint8_t>(std::stoul(c.value, nullptr, 0));
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x\n", expected);
        EXPECT_EQ(read.out, text) << c.address[1];
        EXPECT_EQ(c.onBoard(Model(0)), expected) << c.address[1];
    }
    // A slave that does not answer fails with the board's refusal.
    const RunResult nack = RunTool({"i2c", "get", "0x50", "0"});
    EXPECT_EQ(nack.status, 1);
    EXPECT_NE(nack.err.find("the board refused (status 0x00000011)"), std::string::npos)
        << nack.err;
}

TEST_F(ZepTool, SendsASettingFileAndEndsAtTheFirstRefusedLine) {
    Serve({{1}});
    // The file has a UTF-8 byte order mark, a comment, CRLF line ends and upper-case digits, none
    // of which may stop it. The # also ends the \xBF escape; a hexadecimal digit in its place
    // would be read as part of it.
    std::ofstream(Path("camera.dat"), std::ios::binary)
        << "\xEF\xBB\xBF# camera set-up\r\n3C,3008,82\r\nWAIT,10\r\n08,20,05\r\n";
    const RunResult sent = RunTool({"send", Path("camera.dat")});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(RunTool({"i2c", "get", "0x3c", "0x3008"}).out, "0x82\n");
    EXPECT_EQ(Model(0).I2c().Controller().At(0x20), 0x05);

    // The middle line addresses slave 0x50, which no chip answers, so the program has to stop
    // between two lines that would both succeed.
    std::ofstream(Path("bad.dat")) << "3c,3009,11\n50,01,02\n3c,300a,22\n";
    const RunResult bad = RunTool({"send", Path("bad.dat")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("'50,01,02'"), std::string::npos) << bad.err;
    EXPECT_EQ(Model(0).I2c().Sensor().At(0x3009), 0x11);  // the line before stays applied
    EXPECT_EQ(Model(0).I2c().Sensor().At(0x300a), 0x00);  // the line after is not sent

    // These commands are well formed and fail on the file, hence status 1 and not the 2 of a usage
    // error.
    EXPECT_EQ(RunTool({"send", Path("missing.dat")}).status, 1);
    EXPECT_EQ(RunTool({"send", work_.string()}).status, 1);  // a folder
}

TEST_F(ZepTool, GrabsFramesAsPngBmpAndRaw) {
    Serve({{1, 320, 240}});
    const RunResult png = RunTool({"grab", "-o", Path("frame.png")});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(Identify(Path("frame.png")), "320x240 PNG");

    // With --count the frame number goes before the extension, so frame.bmp becomes frame-000.bmp
    // and frame-001.bmp. The single grab above keeps its name as given.
    const RunResult bmps = RunTool({"grab", "--count", "2", "-o", Path("frame.bmp")});
    ASSERT_EQ(bmps.status, 0) << bmps.err;
    EXPECT_EQ(Identify(Path("frame-000.bmp")), "320x240 BMP3");
    EXPECT_EQ(Identify(Path("frame-001.bmp")), "320x240 BMP3");

    ASSERT_EQ(RunTool({"grab", "-o", Path("frame.raw")}).status, 0);
    // Raw frames have no header and take two bytes a pixel: 320 * 240 * 2 = 153600.
    EXPECT_EQ(fs::file_size(Path("frame.raw")), 320u * 240 * 2);

    // Statistics need no output file; giving one together with --stats is a usage error, as the
    // bad usage test checks.
    const RunResult stats = RunTool({"grab", "--stats", "--seconds", "0.5"});
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("frames/s"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("dropped"), std::string::npos) << stats.out;
}

TEST_F(ZepTool, RecordsFramesAsJpegFilesADecoderOpens) {
    Serve({{1}});
    const RunResult rec =
        RunTool({"record", "-o", Path("rec.jpg"), "--frames", "3", "--seconds", "0.3"});
    ASSERT_EQ(rec.status, 0) << rec.err;
    for (const char* name : {"rec-000.jpg", "rec-001.jpg", "rec-002.jpg"}) {
        // Recorded pictures have half the board's width and height, so the default 320x240 gives
        // 160x120.
        EXPECT_EQ(Identify(Path(name)), "160x120 JPEG") << name;
    }
    // Numbers start at 000, so a file 003 would be a fourth frame, one more than --frames asked
    // for.
    EXPECT_FALSE(fs::exists(Path("rec-003.jpg")));
}

TEST_F(ZepTool, RecordWaitsUntilCtrlCThenFetches) {
    Serve({{1}});
    Running rec({"record", "-o", Path("rec.jpg"), "--frames", "2"});
    // Without --seconds the recording goes on until Ctrl-C. The loop waits for the prompt on
    // stderr because a signal sent earlier could arrive before the program is ready for it; the
    // deadline bounds the wait if no prompt comes.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (rec.ErrSoFar().find("Ctrl-C stops") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(200ms);  // frames come due while the board records
    rec.Signal(SIGINT);
    const RunResult done = rec.Wait();
    // Ctrl-C is the normal way to end a recording, so the status is 0, whereas an interrupted grab
    // gives 130.
    ASSERT_EQ(done.status, 0) << done.err;
    // File 001 is the second of the two frames, so finding it shows that the fetch went past the
    // first.
    EXPECT_EQ(Identify(Path("rec-001.jpg")), "160x120 JPEG");
}

TEST_F(ZepTool, UnplugMidRecordFailsAndWritesNothing) {
    Serve({{1}});
    Running rec({"record", "-o", Path("rec.jpg")});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (rec.ErrSoFar().find("Ctrl-C stops") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    // The board goes before the signal. In the other order the program could fetch its frames in
    // time and end with 0.
    simulator_->Unplug(0);
    rec.Signal(SIGINT);
    const RunResult done = rec.Wait();
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_NE(done.err.find("No such device"), std::string::npos) << done.err;
    // The runner keeps its output files beside this folder, not in it, so anything found here
    // would have been written by the recording.
    EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(ZepTool, UpdatesReachTheBoardWithTypeSizeAndCrc) {
    Serve({{1}});
    struct Case {
        const char* kind;
        sim::ImageKind onBoard;
        std::size_t size;
    };
    // The last size is 3145735 bytes. It is odd, so no even block size divides it and the final
    // block is a partial one.
    const Case cases[] = {{"firmware", sim::ImageKind::kFirmware, 100},
                          {"fpga", sim::ImageKind::kFpga, 4096},
                          {"pll", sim::ImageKind::kPll, 3 * 1024 * 1024 + 7}};
    for (const Case& c : cases) {
        std::vector<uint8_t> image(c.size);
        // Neighbouring bytes differ and the start depends on the size: 100 bytes begin with 100,
        // 107, 114. Bytes that are lost or swapped with a neighbour then show up in the checksum.
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + c.size);
        std::ofstream(Path("image.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        const RunResult r = RunTool({"update", c.kind, Path("image.bin")});
        ASSERT_EQ(r.status, 0) << r.err;
        // Computed here with zlib, apart from the program, then compared with both the board's
        // record and the number the program prints.
        const auto crc =
            static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(image.size())));
        const sim::ImageRecord record = simulator_->GetBoard(0).WithModel(
            [&](sim::BoardModel& m) { return m.Updates().Image(c.onBoard); });
        EXPECT_EQ(record.announcedSize, c.size) << c.kind;
        EXPECT_EQ(record.crc, crc) << c.kind;
        EXPECT_TRUE(record.complete) << c.kind;
        char printed[16];
        std::snprintf(printed, sizeof printed, "0x%08x", crc);
        EXPECT_NE(r.out.find(printed), std::string::npos) << r.out;
    }
    // Cuts the last image down to nothing. The arguments are still valid, so an empty image counts
    // as a failure (1) and not as bad usage.
    fs::resize_file(Path("image.bin"), 0);
    EXPECT_EQ(RunTool({"update", "fpga", Path("image.bin")}).status, 1);  // empty
}

TEST_F(ZepTool, BadUsageExitsWith2BeforeTouchingABoard) {
    // No board is served: a usage error must not depend on one.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"list", "--bogus"},
        {"list", "--count", "3"},
        {"info", "--board"},
        {"info", "--board", "1", "--position", "0"},
        {"info", "--class", "tertiary"},
        {"i2c"},
        {"i2c", "peek", "0x3c", "0"},
        {"i2c", "get", "0x80", "0"},
        {"i2c", "get", "0x3c", "0x10000"},
        {"i2c", "get", "0x3c", "0", "0"},
        {"i2c", "set", "0x3c", "0", "0x100"},
        {"i2c", "get", "0x3c", "zz"},
        {"grab"},
        {"grab", "-o", "x.gif"},
        {"grab", "--count", "-1", "-o", "x.png"},
        {"grab", "--stats", "-o", "x.png"},
        {"grab", "--stats", "--seconds", "-2"},
        {"record", "-o", "r.jpg", "--frames", "17"},
        {"update", "kernel", "f"},
        {"gpio", "get"},
        {"reset", "everything"},
        {"info", "--timeout", "soon"},
    };
    // Some cases lie just past a limit: slave 0x80 needs more than 7 bits, register 0x10000 more
    // than 16, and value 0x100 more than 8.
    for (const auto& args : cases) {
        const RunResult r = RunTool(args);
        std::string typed;
        for (const auto& a : args) typed += a + " ";
        EXPECT_EQ(r.status, 2) << typed << r.err;
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        EXPECT_EQ(r.err.rfind("zep3d", 0), 0u) << typed << r.err;
        // The subcommand is named once, in the prefix.
        if (!args.empty()) {
            // "zep3d grab: grab: ..." contains ": grab: " and would fail here; the prefix alone
            // does not, because a space and no colon comes before its subcommand.
            EXPECT_EQ(r.err.find(": " + args[0] + ": "), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(RunTool({"i2c", "get"}).err.rfind("zep3d i2c: missing arguments", 0), 0u);
    EXPECT_NE(RunTool({"grab", "--count", "-1", "-o", "x.png"}).err.find("must be at least 1"),
              std::string::npos);
    // A device folder that is not there is named, not taken for an empty one.
    const RunResult missing = RunTool({"--device-dir", "/no/such/folder", "list"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "zep3d list: the device directory /no/such/folder does not exist\n");
    EXPECT_EQ(RunTool({"--help"}).status, 0);
    EXPECT_NE(RunTool({"help", "grab"}).out.find("--stats"), std::string::npos);
    // --version works alone and after a subcommand, and both have to print the same single line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"list", "--version"}}) {
        const RunResult version = RunTool(args);
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, std::string("zep3d ") + zep3d::wire::kProductVersion + "\n");
    }
}

// The rule is written under the given root from the template with the ids filled in; a class
// given no id has no line; ids must be four hexadecimal digits.
TEST_F(ZepTool, UdevRuleWritesTheRuleForTheGivenIds) {
    // The root lies inside the work folder, so the rules directory of the machine running the test
    // is left alone.
    const std::string root = Path("root");
    const fs::path rule = fs::path(root) / "etc/udev/rules.d/70-zep3d.rules";
    // Reads the file anew on each call. A missing file gives no lines, which would satisfy a count
    // of 0, so such checks stand beside others that expect a line.
    auto ruleLines = [&] {
        std::vector<std::string> lines;
        std::ifstream in(rule);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    // Counts matching lines and not matches: a line that has the text twice counts once.
    auto count = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    const std::string primary = wire::driver::ClassGuid(wire::driver::InterfaceClass::kPrimary);
    const std::string singlePair =
        wire::driver::ClassGuid(wire::driver::InterfaceClass::kSinglePair);

    const RunResult both = RunTool({"udev-rule", "--vendor", "ABCD", "--product", "0001",
                                    "--single-pair-product", "00f2", "--root", root});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.out.find(rule.string()), std::string::npos) << both.out;
    std::vector<std::string> lines = ruleLines();
    // Each of the two rules names the vendor. ABCD must come out in lower case, because that is
    // how the kernel shows USB ids and udev's match is case-sensitive.
    EXPECT_EQ(count(lines, "ATTR{idVendor}==\"abcd\""), 2);
    EXPECT_EQ(count(lines, "ATTR{idProduct}==\"0001\""), 1);
    EXPECT_EQ(count(lines, "ATTR{idProduct}==\"00f2\""), 1);
    EXPECT_EQ(count(lines, "zep3d/" + primary + "/%k"), 1);
    EXPECT_EQ(count(lines, "zep3d/" + singlePair + "/%k"), 1);
    EXPECT_EQ(count(lines, "@"), 0);
    EXPECT_EQ(count(lines, "##"), 0);
    // The keyword struct is needed because stat is also the name of a function.
    struct stat st {};
    ASSERT_EQ(::stat(rule.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    ASSERT_EQ(
        RunTool({"udev-rule", "--vendor", "abcd", "--single-pair-product", "0002", "--root", root})
            .status,
        0);
    // The second run used the same root, so its rule must have replaced the first file; appended
    // lines would raise the counts below.
    lines = ruleLines();
    EXPECT_EQ(count(lines, "SUBSYSTEM==\"usb\""), 1);
    EXPECT_EQ(count(lines, singlePair), 1);
    EXPECT_EQ(count(lines, primary), 0);
    EXPECT_EQ(count(lines, "Boards whose data pipes"), 0);  // its comment went with it
    EXPECT_EQ(count(lines, "GROUP="), 0);

    // A group reaches the boards besides the seat.
    ASSERT_EQ(RunTool({"udev-rule", "--vendor", "abcd", "--product", "0001",
                       "--single-pair-product", "0002", "--group", "zep3d-serve", "--root", root})
                  .status,
              0);
    lines = ruleLines();
    // The group is added to the rules of both classes, while without --group, as checked above, no
    // GROUP= appears at all.
    EXPECT_EQ(count(lines, "TAG+=\"uaccess\", GROUP=\"zep3d-serve\", MODE=\"0660\""), 2);

    // Clears what the accepted runs wrote, so that the check after the loop can find this folder
    // only if a refused command created it.
    fs::remove_all(root);
    // Besides ids of the wrong length or with other characters, the list has a group name whose
    // quotation mark would close the rule's string and add a MODE of its own.
    const std::vector<std::vector<std::string>> refused = {
        {"--product", "0001"},
        {"--vendor", "abcd"},
        {"--vendor", "abc", "--product", "0001"},
        {"--vendor", "abcde", "--product", "0001"},
        {"--vendor", "0xab", "--product", "0001"},
        {"--vendor", "ab g", "--product", "0001"},
        {"--vendor", "abcd", "--product", ""},
        {"--vendor", "abcd", "--product", "0001", "--root", ""},
        {"--vendor", "abcd", "--product", "0001", "--board", "1"},
        {"--vendor", "abcd", "--product", "0001", "extra"},
        {"--vendor", "abcd", "--product", "0001", "--group", "video\", MODE=\"0666"},
        {"--vendor", "abcd", "--product", "0001", "--group", "Video"},
        {"--vendor", "abcd", "--product", "0001", "--group", ""},
    };
    for (std::vector<std::string> args : refused) {
        args.insert(args.begin(), "udev-rule");
        // Should a command be accepted by mistake, it would write under the test's root and not
        // into the system's. The case that brings its own --root keeps it.
        if (std::find(args.begin(), args.end(), "--root") == args.end()) {
            args.push_back("--root");
            args.push_back(root);
        }
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.status, 2) << args[2] << " " << r.err;
    }
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(ZepTool, AbsentAndStalledBoardsFailWithOneLine) {
    Serve({{1}});
    const RunResult absent = RunTool({"info", "--board", "9"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(absent.err.find("no board"), std::string::npos) << absent.err;

    simulator_->Stall(0);
    const auto start = std::chrono::steady_clock::now();
    const RunResult stalled = RunTool({"gpio", "get", "1", "--timeout", "0.5"});
    // Far above the half second asked for, so a slow machine does not fail the test while a
    // program that hangs on too long still does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(stalled.status, 1);
    EXPECT_NE(stalled.err.find("time-out"), std::string::npos) << stalled.err;
    // One newline means one message: the time-out must not be followed by further errors, for
    // instance from closing the board.
    EXPECT_EQ(std::count(stalled.err.begin(), stalled.err.end(), '\n'), 1) << stalled.err;
    simulator_->Release(0);
    // The same command works once the board answers again, so the failed run left nothing behind
    // that blocks the next one.
    EXPECT_EQ(RunTool({"gpio", "get", "1"}).status, 0);
}

TEST_F(ZepTool, UnplugMidGrabFailsAndLeavesOnlyWholeFiles) {
    Serve({{1, 320, 240}});
    // The count is far more than can be written before the unplug, so the board goes while the
    // grab is still running.
    Running grab({"grab", "--count", "100000", "-o", Path("f.png")});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits for the third file, so that there are finished pictures to examine in the loop below.
    while (!fs::exists(Path("f-002.png")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    simulator_->Unplug(0);
    const RunResult r = grab.Wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No such device"), std::string::npos) << r.err;
    for (const auto& entry : fs::directory_iterator(work_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.front(), '.') << "partial file left: " << name;
        EXPECT_EQ(Identify(entry.path().string()), "320x240 PNG") << name;
    }
}

// A frame that brings more or fewer bytes than requested fails the grab and resets the port, so
// that its rest is not read as the next program's frame.
TEST_F(ZepTool, AFrameOfTheWrongLengthFailsTheGrabAndClearsThePipe) {
    Serve({{1, 320, 240}});
    // Asks the board itself whether frame bytes are still waiting to be read, which the program's
    // output cannot show.
    const auto dataPipeEmpty = [this] {
        return simulator_->GetBoard(0).WithModel(
            [](sim::BoardModel& m) { return m.InPipe(wire::driver::kDataIn)->empty(); });
    };
    // 100 bytes are missing, so 153600 - 100 = 153500 arrive, and no file may be left from them.
    simulator_->ShortFrame(0, 100);
    const RunResult shortFrame = RunTool({"grab", "-o", Path("short.raw")});
    EXPECT_EQ(shortFrame.status, 1);
    EXPECT_NE(shortFrame.err.find("153500 of 153600 bytes arrived"), std::string::npos)
        << shortFrame.err;
    EXPECT_FALSE(fs::exists(Path("short.raw")));

    // The long frame's own bytes fill the first request; the rest comes in place of the second.
    simulator_->LongFrame(0, 1000);
    // Two frames are requested because the surplus shows only in the second: of 154600 bytes the
    // first request takes 153600, leaving 1000.
    const RunResult rest = RunTool({"grab", "--count", "2", "-o", Path("long.raw")});
    EXPECT_EQ(rest.status, 1);
    EXPECT_NE(rest.err.find("1000 of 153600 bytes arrived"), std::string::npos) << rest.err;
    EXPECT_TRUE(dataPipeEmpty());
    // A fresh run has to get a whole frame of its own, with nothing left over from the failed
    // grab.
    ASSERT_EQ(RunTool({"grab", "-o", Path("next.raw")}).status, 0);
    EXPECT_EQ(fs::file_size(Path("next.raw")), 320u * 240 * 2);
}

TEST_F(ZepTool, CtrlCEndsAGrabAndLeavesTheBoardClosed) {
    Serve({{1, 320, 240}});
    Running grab({"grab", "--count", "100000", "-o", Path("g.png")});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits for the second file, so the signal arrives in the middle of a running grab and not
    // during start-up.
    while (!fs::exists(Path("g-001.png")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    grab.Signal(SIGINT);
    const RunResult r = grab.Wait();
    // 128 plus SIGINT's number 2, the usual shell status for a program ended by Ctrl-C.
    EXPECT_EQ(r.status, 130) << r.err;
    const RunResult list = RunTool({"list", "--json"});
    // The listing looks at the board from a new process, so a connection left open by the
    // interrupted grab would show here.
    EXPECT_TRUE(Json(list.out, ".[0].open_elsewhere == false")) << list.out;
}

}  // namespace
}  // namespace zep3d::tool::test
