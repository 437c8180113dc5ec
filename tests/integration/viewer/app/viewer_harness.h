// SPDX-License-Identifier: LGPL-2.1-or-later
// The viewer's dialogs over simulated boards: a Qt application, controllers, shortened timings.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <type_traits>

#include "boardsim/simulator.h"
#include "tests/support/message_sink/recording_message_sink.h"
#include "viewer/app/viewer_environment.h"
#include "viewer/app/zepsam_dlg.h"
#include "viewer/channel/channel_controller.h"
#include "viewer/platform/qt/qt_dialog.h"

namespace zep3d::viewer::test {

namespace sim = zep3d::boardsim;
using namespace std::chrono_literals;

// The device directory of this test program (ctest gives each program its own).
std::filesystem::path DeviceDirectory();

// The process's Qt application (offscreen unless a platform is chosen).
void EnsureApplication();

// Runs the event loop until `done` holds or `bound` passes; the last value of `done`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s);

// The modal window open now as a Window: a dialog of the viewer, or a Qt window.
template <typename Window>
Window* ActiveModal() {
    QWidget* widget = QApplication::activeModalWidget();
    if constexpr (std::is_base_of_v<CDialog, Window>) {
        return dynamic_cast<Window*>(ui::DialogOf(widget));
    } else {
        return dynamic_cast<Window*>(widget);
    }
}

// Calls `act` with the first modal window of type Window that opens (from inside its modal run)
// while the returned watch lives.
template <typename Window>
std::unique_ptr<QTimer> OnNextModal(std::function<void(Window&)> act) {
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [watch = timer.get(), act = std::move(act)] {
        if (Window* window = ActiveModal<Window>()) {
            watch->stop();
            act(*window);
        }
    });
    timer->start(2);
    return timer;
}

// The Qt widgets behind a dialog: its window and its control `id` as a Widget (or null).
inline ui::QtDialogFrame* Frame(const CDialog& dialog) { return ui::QtWindowOf(dialog).Frame(); }
template <typename Widget>
Widget* Item(const CDialog& dialog, int id) {
    return qobject_cast<Widget*>(ui::QtWindowOf(dialog).Control(id));
}

// A pane's pixels as an image (null when the pane holds no bitmap).
QImage ToImage(const ui::PixelImage& pixels);
inline QSize ToSize(ui::Size size) { return {size.width, size.height}; }

// True when every pixel of the image has one colour (or the image is null).
bool IsPlain(const QImage& image);

// A board of the given number and picture size, fast enough for short tests.
sim::BoardConfig Board(uint32_t number, uint32_t width, uint32_t height);

// A grey picture in quadrants with neutral chroma: the luma of the top left, top right, bottom
// left and bottom right quarters. Grey converts to equal red, green and blue, and back to
// (Y, 128, 128).
class GreyQuadrants final : public sim::FramePattern {
public:
    explicit GreyQuadrants(std::array<uint8_t, 4> luma) : luma_(luma) {}
    void Prepare(const sim::FrameGeometry& geometry) override { geometry_ = geometry; }
    void Render(uint64_t index, sim::FrameImage& frame) override;

private:
    std::array<uint8_t, 4> luma_;
    sim::FrameGeometry geometry_;
};

class ViewerHarness : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override;
    void TearDown() override;

    // Serves `boards` (with the pattern given, else moving colour bars), then probes the slots
    // as the program does at start.
    void ServeAndProbe(
        std::vector<sim::BoardConfig> boards,
        std::function<std::unique_ptr<sim::FramePattern>(unsigned)> pattern = nullptr);
    // The main dialog, initialised and shown (modeless).
    CZEPsamDlg& OpenDialog();
    void CloseDialog();
    void ClickButton(int id);

    ChannelController& Controller(int slot) { return *controllers_[slot - 1]; }

    std::filesystem::path scratch_;
    ViewerEnvironment env_;
    RecordingMessageSink sink_;
    std::unique_ptr<sim::Simulator> simulator_;
    std::unique_ptr<CZEPsamDlg> dialog_;

private:
    std::array<std::unique_ptr<ChannelController>, 4> controllers_;
};

}  // namespace zep3d::viewer::test
