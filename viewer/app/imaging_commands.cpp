// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPsamDlg: the colour bar, the bitmap save and the command setting dialog.
#include "command_setting_dlg.h"
#include "picture/colour_readout.h"
#include "viewer/inspect/snapshot_file.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/res/resource_ids.h"
#include "zepsam_dlg.h"

namespace zep3d::viewer {
namespace {

constexpr char kBitmapExtension[] = "bmp";
constexpr char kBitmapInitialName[] = "default";

}  // namespace

void CZEPsamDlg::OnColorbar() {
    if (colorBar_) {
        colorBar_->BringToFront();
        CheckDlgButton(res::kColorbarCheck, true);  // the box stays checked while it is open
        return;
    }
    // It owns itself: it lets itself go after its window is destroyed.
    colorBar_ = new CZEPcbDlg(
        env_.settingsPath,
        [this] {
            colorBar_ = nullptr;
            CheckDlgButton(res::kColorbarCheck, false);
        },
        this);
    colorBar_->Create();
}

void CZEPsamDlg::UpdateColorBar(int x, int y) {
    if (!colorBar_) {
        return;
    }
    const ui::Rect view = GetDlgItemRect(res::kMainView);
    const picture::ViewBounds bounds{view.left, view.top, view.right, view.bottom};
    const std::optional<picture::ViewPosition> position = picture::PositionInView(x, y, bounds);
    if (!position) {
        return;
    }
    // Outside the picture, or before any picture, nothing is read and nothing changes.
    const std::optional<picture::PixelColor> colour =
        picture::GetPixelColor(PictureView(displayPicture_), position->x, position->y);
    if (!colour) {
        return;
    }
    colorBar_->ShowPosition(position->x, position->y);
    colorBar_->ShowRgb(colour->rgb);
    colorBar_->ShowYuv(colour->yuv);
}

void CZEPsamDlg::OnBitmapSave() {
    // The picture saved is the one shown when the file dialog opens: no tick replaces it.
    const bool monitoring = IsMonitoringRunning();
    if (monitoring) {
        KillTimer(kRenderTimer);
        KillTimer(kRateTimer);
    }
    const std::optional<std::string> path =
        ui::GetSaveFilePath(this, inspect::SnapshotFilter(), kBitmapExtension, kBitmapInitialName);
    // BMP unless the name asks for PNG.
    if (path && !inspect::SaveSnapshot(*path, PictureView(displayPicture_))) {
        ShowMessageById(res::kIdsCannotSaveBitmap);
    }
    if (monitoring) {
        SetTimer(kRenderTimer, env_.timings.renderPeriodMs);
        SetTimer(kRateTimer, env_.timings.ratePeriodMs);
    }
}

void CZEPsamDlg::OnSetting() {
    CommandSettings values;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        values.pictureType[slot - 1] = session_.PictureType(slot);
        values.vsNeg[slot - 1] = settings_.vsNeg[slot - 1];
    }
    values.monitorMode = settings_.monMode;
    values.monitorTimeout = settings_.monTimeout;
    CZEPcmdsetDlg dialog(values, env_.controllers, console_);
    if (dialog.DoModal() != res::kIdOk) {
        return;  // Esc or the close box: nothing changes
    }
    const CommandSettings& chosen = dialog.Values();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        settings_.pictureType[slot - 1] = chosen.pictureType[slot - 1];
        session_.SetPictureType(slot, chosen.pictureType[slot - 1]);
        settings_.vsNeg[slot - 1] = chosen.vsNeg[slot - 1];
    }
    settings_.monMode = chosen.monitorMode;
    settings_.monTimeout = chosen.monitorTimeout;
}

}  // namespace zep3d::viewer
