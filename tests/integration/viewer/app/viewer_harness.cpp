// SPDX-License-Identifier: LGPL-2.1-or-later
// The viewer harness.
#include "viewer_harness.h"

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "viewer/app/zepsam_app.h"
#include "viewer/channel/sleeper.h"
#include "viewer/res/viewer_resources.h"

namespace zep3d::viewer::test {

// Sets up what a viewer test runs in: one device directory and one Qt application for the process,
// and for each test a scratch directory, four slot controllers and the environment that links them
// to a recording message sink. SetUp fills that environment, ServeAndProbe puts simulated boards
// behind the device directory and checks the start-up messages, and OpenDialog builds the dialog
// on the same environment. PumpUntil then drives the event loop while the test waits. TearDown
// goes the other way: dialog, open boards, simulator, controllers, scratch directory.
std::filesystem::path DeviceDirectory() {
    static const std::filesystem::path directory = [] {
        if (const char* dir = std::getenv("ZEP3D_DEVICE_DIR"); dir != nullptr && *dir != 0) {
            return std::filesystem::path(dir);
        }
        // Run by hand: a private directory, set before any library call reads it.
        std::string pattern = (std::filesystem::temp_directory_path() / "zepgui-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in place, so from here on the pattern
        // string holds the real path.
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no scratch directory";
        }
        // The last argument overwrites an existing value, which matters when the variable is set
        // but empty: the test above treats that as unset.
        setenv("ZEP3D_DEVICE_DIR", pattern.c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return directory;
}

namespace {

std::unique_ptr<QApplication>& Application() {
    static std::unique_ptr<QApplication> application;
    return application;
}

// Ends the Qt application after the last test, while Qt's own globals still exist.
class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { Application().reset(); }
};

// gtest owns the environment.
[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

// Runs once per test suite, so a second suite in the same program finds the application already
// there and returns.
void EnsureApplication() {
    if (Application()) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication keeps references to argc and argv for its whole life, so all three are static
    // rather than locals of this call.
    static int argc = 1;
    static char name[] = "viewer_gui_test";
    static char* argv[] = {name, nullptr};
    Application() = std::make_unique<QApplication>(argc, argv);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // bound of zero. A condition that is constantly false turns the call into a wait of the full
    // bound with events still served.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Asked once more, since the condition may have come true between the loop's test and
            // the deadline check.
            return done();
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns early when nothing is pending; the pause keeps the loop from
        // spinning and leaves time to the other threads.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

QImage ToImage(const ui::PixelImage& pixels) {
    if (pixels.IsNull()) {
        return {};
    }
    QImage image(pixels.size.width, pixels.size.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Format_RGB32 wants the top byte set: a pixel 0x00112233 is stored as 0xFF112233.
            image.setPixel(x, y, 0xFF000000u | pixels.Pixel(x, y));
        }
    }
    return image;
}

bool IsPlain(const QImage& image) {
    if (image.isNull()) {
        return true;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

sim::BoardConfig Board(uint32_t number, uint32_t width, uint32_t height) {
    sim::BoardConfig config;
    config.number = number;
    config.width = width;
    config.height = height;
    // The rate is in hundredths of a frame per second, so 10000 is 100 frames a second, one every
    // 10 ms.
    config.fpsCentis = 10000;
    return config;
}

void ViewerHarness::SetUp() {
    scratch_ = DeviceDirectory() /
               ("settings-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run that ended before its TearDown may have left under the same test name.
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    for (int slot = 1; slot <= 4; ++slot) {
        // Slots count from 1 and the array from 0, so slot 3 is controllers_[2]. The environment
        // gets plain pointers; ownership stays here.
        controllers_[slot - 1] = std::make_unique<ChannelController>(BindingOfSlot(slot), sink_,
                                                                     SystemSleeper::Instance());
        controllers_[slot - 1]->SetBoardNo(static_cast<uint32_t>(slot));
        env_.controllers[slot - 1] = controllers_[slot - 1].get();
    }
    env_.settingsPath = settings::SettingsPath{(scratch_ / "zepsdk.ini").string(), ""};
    env_.messages = &sink_;
    env_.strings = &res::ViewerStrings();
    env_.productVersion = res::kProductVersion;
    MonitoringTimings& timings = env_.timings;
    timings.endPollPause = 10ms;
    timings.restartPause = 10ms;
    timings.abortBound = 1s;
    timings.boardCallGrace = 300ms;
    timings.busResetPeriod = 20ms;
}

void ViewerHarness::TearDown() {
    // The dialog goes first because its environment points at the controllers taken down below.
    CloseDialog();
    // The open marks of the library builds are shared by every test of the program.
    for (auto& controller : controllers_) {
        // A test may end with operations still aborted, so that state is lifted before the stop
        // and the close.
        controller->ResumeOperations();
        (void)controller->StopMonitor();
        (void)controller->Close();
    }
    // Only now do the boards go, after the controllers have sent their last calls to them.
    simulator_.reset();
    for (auto& controller : controllers_) {
        controller.reset();
    }
    std::filesystem::remove_all(scratch_);
}

void ViewerHarness::ServeAndProbe(
    std::vector<sim::BoardConfig> boards,
    std::function<std::unique_ptr<sim::FramePattern>(unsigned)> pattern) {
    sim::SimulatorOptions options;
    options.deviceDir = DeviceDirectory();
    options.boards = std::move(boards);
    options.pattern = std::move(pattern);
    // What the probe shows: nothing, unless no board carries number 1; then slot 1 lists the
    // boards (board number and position of each).
    std::vector<std::string> expected;
    const bool boardOne = std::any_of(options.boards.begin(), options.boards.end(),
                                      [](const sim::BoardConfig& b) { return b.number == 1; });
    // With no boards at all nothing is listed, so the expected list stays empty.
    if (!boardOne && !options.boards.empty()) {
        expected.push_back("ulBoadNo=00000001");
        for (size_t position = 0; position < options.boards.size(); ++position) {
            // The number is in the upper half and the position in the lower: board 2 at position 0
            // gives 3-[0]:num=00020000.
            expected.push_back(FormatMessage(
                "3-[%d]:num=%08x", static_cast<int>(position),
                options.boards[position].number << 16 | static_cast<uint32_t>(position)));
        }
    }
    // The options are moved away here, so the expected messages have to be worked out before this
    // line.
    simulator_ = std::make_unique<sim::Simulator>(std::move(options));
    CZEPsamApp(env_).ProbeSlots();
    EXPECT_EQ(sink_.Texts(), expected) << "the start-up probe's messages";
    // Leaves the sink empty, so a test later compares only the messages it caused itself.
    sink_.Clear();
}

CZEPsamDlg& ViewerHarness::OpenDialog() {
    dialog_ = std::make_unique<CZEPsamDlg>(env_);
    dialog_->Create();
    return *dialog_;
}

void ViewerHarness::CloseDialog() {
    if (dialog_) {
        // The window is destroyed while the dialog object still exists. A second call finds no
        // dialog and does nothing, so TearDown can call this after a test that closed its own.
        dialog_->DestroyWindow();
        dialog_.reset();
    }
}

void ViewerHarness::ClickButton(int id) {
    auto* button = Item<QAbstractButton>(*dialog_, id);
    // Null means either no such control or one that is not a button. The assertion leaves only
    // this function; the calling test runs on.
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

void GreyQuadrants::Render(uint64_t index, sim::FrameImage& frame) {
    const sim::Window& w = geometry_.window;
    // Fills chroma and luma alike with 128; the loop then replaces just the luma bytes, which
    // leaves the chroma neutral.
    frame.bytes.assign(geometry_.Bytes(), 128);
    for (uint32_t row = 0; row < w.height; ++row) {
        for (uint32_t col = 0; col < w.width; ++col) {
            // In a 640 x 480 picture, row 300 and column 100 give 2 + 0, the bottom left quarter.
            // With an odd size the extra row or column falls to the bottom or right.
            const size_t quarter = (row >= w.height / 2 ? 2 : 0) + (col >= w.width / 2 ? 1 : 0);
            frame.bytes[(size_t(row) * w.width + col) * 2 + 1] = luma_[quarter];  // U Y0 V Y1
        }
    }
    frame.index = int64_t(index);
}

}  // namespace zep3d::viewer::test
