// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamDlg: the inspection windows (frame figures, histogram, zoom), their menus and the
// recording of a board to a video file.
#include <chrono>

#include "viewer/platform/file_dialogs.h"
#include "viewer/res/resource_ids.h"
#include "zepsam_dlg.h"

namespace zep3d::viewer {
namespace {

using Clock = std::chrono::steady_clock;

// A board menu's id is the command with the slot in its low four bits, so every command id used
// there must have those bits clear. With command 0x1230 and slot 3 the id is 0x1233, and the two
// masks split it back into 0x1230 and 3.
constexpr int kCommandMask = 0xFFF0;
constexpr int kSlotMask = 0x000F;
constexpr char kRecordingFilter[] = "Matroska (*.mkv)|*.mkv|全てのファイル (*.*)|*.*|";
constexpr char kRecordingExtension[] = "mkv";
constexpr char kRecordingInitialName[] = "recording";

struct CommandText {
    int command;
    int stringId;
};
constexpr CommandText kWindowCommands[] = {
    {res::kIdmFigures, res::kIdsFigures},
    {res::kIdmHistogram, res::kIdsHistogram},
    {res::kIdmZoom, res::kIdsZoom},
};
constexpr CommandText kRecordCommands[] = {
    {res::kIdmRecordRaw, res::kIdsRecordRaw},
    {res::kIdmRecordH264, res::kIdsRecordH264},
};

// The right and bottom edges are outside: a rectangle from 10 to 20 holds 10 to 19, so a point on
// the edge shared by two panes belongs to one of them.
bool Contains(const ui::Rect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

}  // namespace

// These ids carry no slot bits, so OnMenuCommand would ignore them; a slot has to be supplied by
// whoever passes them to RunInspectCommand.
void CZEPsamDlg::AppendInspectMenu() {
    // For the main view's board; the panes' context menus name their own board.
    for (const CommandText& item : kWindowCommands) {
        AppendSystemMenuItem(item.command, env_.strings->Load(item.stringId));
    }
    if (CanRecord()) {
        for (const CommandText& item : kRecordCommands) {
            AppendSystemMenuItem(item.command, env_.strings->Load(item.stringId));
        }
        AppendSystemMenuItem(res::kIdmStopRecording, env_.strings->Load(res::kIdsStopRecording));
    }
}

std::vector<ui::MenuItem> CZEPsamDlg::ContextMenuAt(int x, int y) {
    if (Contains(GetDlgItemRect(res::kMainView), x, y)) {
        return BoardMenu(MainViewSlot());
    }
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (Contains(GetDlgItemRect(res::kPreview[slot - 1]), x, y)) {
            return BoardMenu(slot);
        }
    }
    return {};  // the dialog's face: the system menu
}

std::vector<ui::MenuItem> CZEPsamDlg::BoardMenu(int slot) const {
    // An absent board gets an empty list, the same answer as for a point outside the panes.
    if (!IsPresent(slot)) {
        return {};
    }
    const std::string board =
        env_.strings->Load(res::kIdsBoardMenuPrefix) + std::to_string(slot) + ": ";
    std::vector<ui::MenuItem> items;
    for (const CommandText& item : kWindowCommands) {
        items.push_back({item.command | slot, board + env_.strings->Load(item.stringId)});
    }
    if (CanRecord()) {
        // An entry with id 0 and no text parts the window commands from the recording commands.
        // Its slot bits are 0, so OnMenuCommand would do nothing with it.
        items.push_back({0, ""});
        // A board offers either the stop or the two starts, depending on whether its slot holds a
        // recording, even one still waiting for its first frame.
        if (IsRecording(slot)) {
            items.push_back({res::kIdmStopRecording | slot,
                             board + env_.strings->Load(res::kIdsStopRecording)});
        } else {
            for (const CommandText& item : kRecordCommands) {
                items.push_back({item.command | slot, board + env_.strings->Load(item.stringId)});
            }
        }
    }
    return items;
}

void CZEPsamDlg::OnMenuCommand(int commandId) {
    const int slot = commandId & kSlotMask;
    // Slot bits outside 1 to kSlotCount are dropped here, because the methods behind
    // RunInspectCommand index their arrays with slot - 1 unchecked.
    if (slot >= 1 && slot <= kSlotCount) {
        RunInspectCommand(commandId & kCommandMask, slot);
    }
}

void CZEPsamDlg::RunInspectCommand(int command, int slot) {
    switch (command) {
        case res::kIdmFigures:
            OpenFigures(slot);
            break;
        case res::kIdmHistogram:
            OpenHistogram(slot);
            break;
        case res::kIdmZoom:
            // The slot is not passed on: the single zoom window follows the main view, whichever
            // board's menu opened it.
            OpenZoom();
            break;
        case res::kIdmRecordRaw:
        case res::kIdmRecordH264:
            AskAndStartRecording(slot, command);
            break;
        case res::kIdmStopRecording:
            (void)StopRecording(slot);
            break;
        default:
            break;
    }
}

void CZEPsamDlg::OpenFigures(int slot) {
    // A reference to the array element, so the assignment below fills the slot's entry and a
    // second request finds the open window.
    CFiguresDlg*& window = figuresDlgs_[slot - 1];
    if (window) {
        window->BringToFront();
        return;
    }
    // The closing callback captures the slot and looks the entry up again; capturing the local
    // reference by name would tie it to this call.
    window = new CFiguresDlg(
        slot, [this, slot] { return Figures(slot); },
        [this, slot] { figuresDlgs_[slot - 1] = nullptr; }, this);
    window->Create();
}

void CZEPsamDlg::OpenHistogram(int slot) {
    CHistogramDlg*& window = histogramDlgs_[slot - 1];
    if (window) {
        window->BringToFront();
        return;
    }
    window = new CHistogramDlg(
        slot, [this, slot] { histogramDlgs_[slot - 1] = nullptr; }, this);
    window->Create();
}

void CZEPsamDlg::OpenZoom() {
    if (zoomDlg_) {
        zoomDlg_->BringToFront();
        return;
    }
    zoomDlg_ = new CZoomDlg(
        MainViewSlot(), [this] { zoomDlg_ = nullptr; }, this);
    zoomDlg_->Create();
}

inspect::FrameFigures CZEPsamDlg::Figures(int slot) {
    inspect::FrameFigures figures = figures_[slot - 1].Figures(Clock::now());
    // The drop count comes from the recorder, not from the frame statistics, and is 0 while the
    // slot has no recorder.
    figures.recorderDropped = RecordingCounts(slot).second;
    return figures;
}

// Reads displayPicture_, which is shared by all slots, so it must hold this slot's picture at the
// time of the call.
void CZEPsamDlg::InspectPicture(int slot) {
    CHistogramDlg* histogram = histogramDlgs_[slot - 1];
    const auto now = Clock::now();
    // The histogram takes a picture only when due, while the zoom window below takes each one of
    // the main view's board.
    if (histogram && histogram->IsDue(now)) {
        histogram->ShowPicture(PictureView(displayPicture_), now);
    }
    if (zoomDlg_ && slot == MainViewSlot()) {
        // The main view may have moved to another board since the window opened.
        zoomDlg_->SetSlot(slot);
        zoomDlg_->ShowPicture(PictureView(displayPicture_));
    }
}

void CZEPsamDlg::CloseInspectWindows() {
    // Each window clears its own pointer as it goes; a minimised one goes too.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (figuresDlgs_[slot - 1]) figuresDlgs_[slot - 1]->DestroyWindow();
        if (histogramDlgs_[slot - 1]) histogramDlgs_[slot - 1]->DestroyWindow();
    }
    if (zoomDlg_) zoomDlg_->DestroyWindow();
}

void CZEPsamDlg::AskAndStartRecording(int slot, int command) {
    const std::optional<std::string> path =
        ui::GetSaveFilePath(this, kRecordingFilter, kRecordingExtension, kRecordingInitialName);
    // A cancelled file dialog leaves a running recording alone, since the old one is stopped only
    // in StartRecording.
    if (path) {
        StartRecording(slot, command, *path);
    }
}

#ifdef ZEP_RECORDING

bool CZEPsamDlg::CanRecord() { return true; }

bool CZEPsamDlg::IsRecording(int slot) const { return recordings_[slot - 1] != nullptr; }

// Ends the slot's earlier recording and stores only the path and format. The recorder is made by
// RecordFrame, because the picture size is known only once a frame arrives.
void CZEPsamDlg::StartRecording(int slot, int command, const std::string& path) {
    (void)StopRecording(slot);
    auto recording = std::make_unique<Recording>();
    recording->settings.path = path;
    recording->settings.format = command == res::kIdmRecordH264 ? record::RecordingFormat::kH264
                                                                : record::RecordingFormat::kRaw422;
    recordings_[slot - 1] = std::move(recording);
}

bool CZEPsamDlg::StopRecording(int slot) {
    // Moving the pointer out empties the slot before Finish and the message, so IsRecording is
    // already false by then, and the recording is freed on every return path.
    std::unique_ptr<Recording> recording = std::move(recordings_[slot - 1]);
    if (!recording || !recording->recorder) {
        return true;  // nothing recorded yet: no file
    }
    std::string error;
    if (!recording->recorder->Finish(error)) {
        env_.messages->Show(env_.strings->Load(res::kIdsRecordingFailed) + "\n" + error);
        return false;
    }
    return true;
}

std::pair<std::uint64_t, std::uint64_t> CZEPsamDlg::RecordingCounts(int slot) const {
    const Recording* recording = recordings_[slot - 1].get();
    // Between StartRecording and the first frame the entry exists without a recorder, so both
    // levels are tested.
    if (!recording || !recording->recorder) {
        return {0, 0};
    }
    return {recording->recorder->FramesQueued(), recording->recorder->FramesDropped()};
}

void CZEPsamDlg::StopAllRecordings() {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        (void)StopRecording(slot);
    }
}

void CZEPsamDlg::RecordFrame(int slot, const CFrameData& frame) {
    Recording* recording = recordings_[slot - 1].get();
    if (!recording) {
        return;
    }
    const auto width = static_cast<int>(frame.Width());
    const auto height = static_cast<int>(frame.Height());
    // The first frame fixes the width, height and picture type the recorder is started with; later
    // frames pass their own size to Push.
    if (!recording->recorder) {
        recording->settings.width = width;
        recording->settings.height = height;
        recording->settings.pictureType = session_.PictureType(slot);
        std::string error;
        recording->recorder = record::FrameRecorder::Start(recording->settings, error);
        if (!recording->recorder) {
            // The slot is cleared before the message appears, so later frames return at the top
            // and do not try again or repeat the message.
            recordings_[slot - 1].reset();
            env_.messages->Show(env_.strings->Load(res::kIdsCannotRecord) + "\n" + error);
            return;
        }
    }
    // A copy into the recorder's bounded queue: encoding and writing run on GStreamer's threads.
    (void)recording->recorder->Push(frame.Buffer(), width, height,
                                    static_cast<std::size_t>(frame.Capacity()), Clock::now());
    // StopRecording frees the object `recording` points to, so nothing may use that pointer
    // afterwards.
    if (!recording->recorder->PollError().empty()) {
        (void)StopRecording(slot);
    }
}

#else  // a build without GStreamer: no recording, and none in the menus

bool CZEPsamDlg::CanRecord() { return false; }
bool CZEPsamDlg::IsRecording(int) const { return false; }
void CZEPsamDlg::StartRecording(int, int, const std::string&) {}
bool CZEPsamDlg::StopRecording(int) { return true; }
std::pair<std::uint64_t, std::uint64_t> CZEPsamDlg::RecordingCounts(int) const { return {0, 0}; }
void CZEPsamDlg::StopAllRecordings() {}
void CZEPsamDlg::RecordFrame(int, const CFrameData&) {}

#endif

}  // namespace zep3d::viewer
