// SPDX-License-Identifier: LGPL-2.1-or-later
// The viewer's monitoring pipeline against the board simulator daemon under USB 2.0 timing: the
// monitoring session (workers, rings) and a render loop that converts each frame into the display
// picture and draws it into the main view and a preview as the viewer does, on off-screen panes
// of the main dialog's template. Prints per board the frames shown per second and the frames the
// board dropped, and the process's processor time per second of run, split by thread. Four boards
// at 640 x 480 run a second time with every inspection window open (frame figures and histogram
// of each board, the zoom of the main view's), for the processor time against monitoring alone.
// With a number of rounds, only that comparison runs, monitoring alone and with the windows in
// turns, so that a machine's changing load weighs on both alike: each pair and the medians.
//   viewer_pipeline_bench [seconds per run, default 5] [rounds]
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "picture/colour_conversion.h"
#include "tests/bench/daemon_process.h"
#include "tests/support/message_sink/recording_message_sink.h"
#include "tests/support/private_device_directory.h"
#include "viewer/app/display_pane.h"
#include "viewer/app/inspect_dlg.h"
#include "viewer/channel/channel_controller.h"
#include "viewer/channel/monitoring_session.h"
#include "viewer/platform/cdialog.h"
#include "viewer/res/resource_ids.h"
#include "viewer/res/viewer_resources.h"

namespace {

using namespace std::chrono_literals;
using zep3d::viewer::kSlotCount;
using SteadyClock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor seconds of every thread of this process but the calling one (from /proc).
double OtherThreadsCpuSeconds() {
    const long ticks = sysconf(_SC_CLK_TCK);
    const std::string self = std::to_string(gettid());
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self) continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        // Fields after the command name: state is field 3; utime and stime are 14 and 15.
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        unsigned long utime = 0, stime = 0;
        for (int index = 3; index <= 15 && rest >> field; ++index) {
            if (index == 14) utime = std::stoul(field);
            if (index == 15) stime = std::stoul(field);
        }
        total += double(utime + stime) / double(ticks);
    }
    return total;
}

struct RunFigures {
    std::array<int, kSlotCount> shown{};
    std::array<uint64_t, kSlotCount> dropped{};
    double seconds = 0;
    double workers = 0;     // the workers' polls and transfers
    double conversion = 0;  // render loop: conversion into the display picture
    double drawing = 0;     // render loop: drawing into the panes
    double renderRest = 0;  // render loop: taking frames, waiting for the next tick
    double drawMsPerFrame = 0;

    double Total() const { return workers + conversion + drawing + renderRest; }
};

class Pipeline {
public:
    explicit Pipeline(int boards) : panes_(zep3d::viewer::res::MainDialogTemplate()) {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            controllers_[slot - 1] = std::make_unique<zep3d::viewer::ChannelController>(
                zep3d::viewer::BindingOfSlot(slot), sink_,
                zep3d::viewer::SystemSleeper::Instance());
            controllers_[slot - 1]->SetBoardNo(uint32_t(slot));
            controllers_[slot - 1]->SetPresent(slot <= boards);
            pointers_[slot - 1] = controllers_[slot - 1].get();
        }
        (void)mainView_.AttachToControl(zep3d::viewer::res::kMainView, panes_);
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            (void)previews_[slot - 1].AttachToControl(zep3d::viewer::res::kPreview[slot - 1],
                                                      panes_);
        }
    }

    ~Pipeline() {
        for (CDialog* window : windows_) window->DestroyWindow();  // each lets itself go
        QApplication::processEvents();
    }

    // Opens the inspection windows the render loop then feeds as the viewer's does.
    void OpenInspectionWindows(int boards) {
        for (int slot = 1; slot <= boards; ++slot) {
            auto* figures = new zep3d::viewer::CFiguresDlg(
                slot, [this, slot] { return counters_[slot - 1].Figures(SteadyClock::now()); },
                nullptr, &panes_);
            histograms_[slot - 1] = new zep3d::viewer::CHistogramDlg(slot, nullptr, &panes_);
            windows_.insert(windows_.end(), {figures, histograms_[slot - 1]});
        }
        zoom_ = new zep3d::viewer::CZoomDlg(1, nullptr, &panes_);
        windows_.push_back(zoom_);
        for (CDialog* window : windows_) window->Create();
    }

    // The run's figures, or nothing (after a message) when monitoring did not work.
    std::optional<RunFigures> Run(std::chrono::duration<double> length) {
        zep3d::viewer::MonitoringSession session(pointers_,
                                                 zep3d::viewer::SystemSleeper::Instance());
        zep3d::viewer::SessionSettings settings;
        settings.cutWidth = 2048;
        settings.cutHeight = 1536;
        if (session.Start(settings) != zep3d::viewer::MonitoringSession::StartResult::kStarted) {
            std::fprintf(stderr, "monitoring did not start\n");
            return std::nullopt;
        }
        // The first frames take the stream's start: count from the first frame shown.
        const auto firstBound = SteadyClock::now() + 20s;
        while (!Tick(session, nullptr)) {
            if (SteadyClock::now() > firstBound || session.ErrorRaised()) {
                std::fprintf(stderr, "no frame came\n");
                return std::nullopt;
            }
            std::this_thread::sleep_for(1ms);
        }

        RunFigures figures;
        const double workersBefore = OtherThreadsCpuSeconds();
        const double renderBefore = ThreadCpuSeconds();
        const auto start = SteadyClock::now();
        int drawn = 0;
        while (SteadyClock::now() - start < length) {
            drawn += Tick(session, &figures);
            QApplication::processEvents();     // window timers and repaints, as in the viewer
            std::this_thread::sleep_for(1ms);  // the render timer's period
        }
        figures.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        figures.workers = OtherThreadsCpuSeconds() - workersBefore;
        figures.renderRest =
            ThreadCpuSeconds() - renderBefore - figures.conversion - figures.drawing;
        figures.drawMsPerFrame = drawn > 0 ? figures.drawing * 1000 / drawn : 0;
        (void)session.Stop();
        return figures;
    }

private:
    // One render tick: at most one frame per slot. The number of frames shown.
    int Tick(zep3d::viewer::MonitoringSession& session, RunFigures* figures) {
        int shown = 0;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            if (!session.IsPresent(slot)) continue;
            CFrameData* frame = session.TakeFrame(slot);
            if (frame == nullptr) continue;
            const int w = int(frame->Width());
            const int h = int(frame->Height());
            if (picture_.Width() != frame->Width() || picture_.Height() != frame->Height()) {
                (void)picture_.Allocate(w * h * 3);
                picture_.SetFrameLength(picture_.Capacity());
                picture_.SetHeader(frame->Header());
            }
            double mark = ThreadCpuSeconds();
            zep3d::picture::ConvertFrameToBgr(
                effects_,
                zep3d::picture::BgrPicture::Tight(picture_.Buffer(), size_t(picture_.Capacity()), w,
                                                  h),
                zep3d::picture::PackedFrame::Tight(frame->Buffer(), size_t(frame->Capacity()), w,
                                                   h),
                session.PictureType(slot));
            const uint32_t dropped = frame->HeaderWord(9);
            const uint32_t rate = frame->HeaderWord(8);
            session.GiveBack(*frame);
            const double converted = ThreadCpuSeconds();
            const zep3d::picture::ConstBgrPicture view = PictureView(picture_);
            if (slot == 1) (void)mainView_.DrawPicture(view);
            (void)previews_[slot - 1].DrawPicture(view);
            if (zoom_ != nullptr) Inspect(slot, rate, dropped, view);
            if (figures != nullptr) {
                figures->conversion += converted - mark;
                figures->drawing += ThreadCpuSeconds() - converted;
                figures->shown[slot - 1] += 1;
                figures->dropped[slot - 1] += dropped;
            }
            ++shown;
        }
        return shown;
    }

    void Inspect(int slot, uint32_t rate, uint32_t dropped,
                 const zep3d::picture::ConstBgrPicture& view) {
        const auto now = SteadyClock::now();
        counters_[slot - 1].CountShown(rate, dropped, now);
        if (histograms_[slot - 1]->IsDue(now)) histograms_[slot - 1]->ShowPicture(view, now);
        if (slot == 1) zoom_->ShowPicture(view);
    }

    zep3d::viewer::RecordingMessageSink sink_;
    std::array<std::unique_ptr<zep3d::viewer::ChannelController>, kSlotCount> controllers_;
    std::array<zep3d::viewer::ChannelController*, kSlotCount> pointers_{};
    CDialog panes_;
    CDisplay mainView_;
    std::array<CDisplay, kSlotCount> previews_;
    CFrameData picture_;
    zep3d::picture::DisplayEffects effects_;
    std::array<zep3d::viewer::inspect::FigureCounter, kSlotCount> counters_;
    std::array<zep3d::viewer::CHistogramDlg*, kSlotCount> histograms_{};
    zep3d::viewer::CZoomDlg* zoom_ = nullptr;
    std::vector<CDialog*> windows_;  // the open inspection windows
};

void Report(int boards, const char* size, const RunFigures& f) {
    std::printf("%d board(s) at %s, %.1f s\n", boards, size, f.seconds);
    for (int slot = 1; slot <= boards; ++slot) {
        std::printf("  board %d: %6.2f frames shown/s, %6.2f dropped/s\n", slot,
                    f.shown[slot - 1] / f.seconds, double(f.dropped[slot - 1]) / f.seconds);
    }
    const double total = f.Total();
    std::printf(
        "  processor per second: %.3f in all; workers %.3f, conversion %.3f, drawing %.3f, "
        "render loop otherwise %.3f\n",
        total / f.seconds, f.workers / f.seconds, f.conversion / f.seconds, f.drawing / f.seconds,
        f.renderRest / f.seconds);
    std::printf(
        "  drawing: %.2f ms per frame (main view and preview of slot 1, preview of the "
        "others)\n",
        f.drawMsPerFrame);
}

// Monitoring alone and with every inspection window open, in turns, on four 640 x 480 boards.
int CompareInTurns(const char* deviceDir, double seconds, int rounds) {
    std::vector<std::string> args = {"--device-dir", deviceDir, "--timing", "usb2"};
    for (int n = 1; n <= 4; ++n) {
        args.insert(args.end(), {"--board", "number=" + std::to_string(n) + ",size=640x480,fps=30"});
    }
    zep3d::bench::DaemonProcess daemon(DAEMON_PATH, args);
    std::vector<double> alone;
    std::vector<double> inspected;
    for (int round = 1; round <= rounds; ++round) {
        for (const bool inspect : {false, true}) {
            Pipeline pipeline(4);
            if (inspect) pipeline.OpenInspectionWindows(4);
            const std::optional<RunFigures> figures =
                pipeline.Run(std::chrono::duration<double>(seconds));
            if (!figures) return 1;
            (inspect ? inspected : alone).push_back(figures->Total() / figures->seconds);
        }
        std::printf("round %d: monitoring alone %.3f, with the windows %.3f processor s/s\n",
                    round, alone.back(), inspected.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("median: monitoring alone %.3f, with the windows %.3f: %.2f times (goal: at most "
                "1.3)\n",
                median(alone), median(inspected), median(inspected) / median(alone));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    zep3d::test::EnsurePrivateDeviceDirectory(argv, "zep-pipeline");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const char* deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
    if (deviceDir == nullptr || *deviceDir == 0) return 1;
    if (argc > 2) {
        const int status = CompareInTurns(deviceDir, seconds, std::max(1, std::atoi(argv[2])));
        if (zep3d::test::OwnsDeviceDirectory()) std::filesystem::remove_all(deviceDir);
        return status;
    }

    struct Case {
        int boards;
        const char* size;
        const char* fps;
        bool inspect = false;
    };
    int status = 0;
    double aloneTotal = 0;  // processor per second of four 640 x 480 boards, monitoring alone
    for (const Case c :
         {Case{1, "640x480", "30"}, Case{4, "640x480", "30"}, Case{4, "640x480", "30", true},
          Case{1, "2048x1536", "15"}, Case{4, "2048x1536", "15"}}) {
        std::vector<std::string> args = {"--device-dir", deviceDir, "--timing", "usb2"};
        for (int n = 1; n <= c.boards; ++n) {
            args.insert(args.end(), {"--board", "number=" + std::to_string(n) + ",size=" + c.size +
                                                    ",fps=" + c.fps});
        }
        zep3d::bench::DaemonProcess daemon(DAEMON_PATH, args);
        Pipeline pipeline(c.boards);
        if (c.inspect) {
            std::printf("with every inspection window open:\n");
            pipeline.OpenInspectionWindows(c.boards);
        }
        if (const std::optional<RunFigures> figures =
                pipeline.Run(std::chrono::duration<double>(seconds))) {
            Report(c.boards, c.size, *figures);
            const double total = figures->Total() / figures->seconds;
            if (c.boards == 4 && c.inspect && aloneTotal > 0) {
                std::printf(
                    "  processor with the windows open: %.2f times monitoring alone "
                    "(goal: at most 1.3)\n",
                    total / aloneTotal);
            } else if (c.boards == 4 && !c.inspect && aloneTotal == 0) {
                aloneTotal = total;
            }
        } else {
            status = 1;
        }
    }
    if (zep3d::test::OwnsDeviceDirectory()) std::filesystem::remove_all(deviceDir);
    return status;
}
