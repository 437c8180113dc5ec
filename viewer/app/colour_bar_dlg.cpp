// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPcbDlg: the colour bar.
#include "colour_bar_dlg.h"

#include "picture/colour_readout.h"
#include "settings/settings_keys.h"
#include "viewer/res/resource_ids.h"
#include "viewer/res/viewer_resources.h"

namespace zep3d::viewer {
namespace {

// Shows a position and two packed colours in text boxes, in decimal or hexadecimal. ShowRgb and
// ShowYuv remember their value and pass it to ShowBytes, which reads the base from the check box
// on each call. The base is loaded from the settings on opening and written back on closing.
// Closing then destroys the window, which leads to the release callback and the deferred deletion.
constexpr int kRgbBoxes[3] = {res::kColorBarRedEdit, res::kColorBarGreenEdit,
                              res::kColorBarBlueEdit};
constexpr int kYuvBoxes[3] = {res::kColorBarLumaEdit, res::kColorBarBlueDiffEdit,
                              res::kColorBarRedDiffEdit};

}  // namespace

CZEPcbDlg::CZEPcbDlg(settings::SettingsPath settingsPath, std::function<void()> onFinalRelease,
                     CDialog* parent)
    : CDialog(res::ColorBarDialogTemplate(), parent),
      settingsPath_(std::move(settingsPath)),
      onFinalRelease_(std::move(onFinalRelease)) {
    // The boxes hold only text, so a change of base formats the remembered values again.
    OnClicked(res::kColorBarHexCheck, [this] {
        ShowRgb(lastRgb_);
        ShowYuv(lastYuv_);
    });
}

bool CZEPcbDlg::OnInitDialog() {
    ClearReadout();
    CheckDlgButton(res::kColorBarHexCheck,
                   settings::ReadSetting(settingsPath_, settings::keys::kClrBarHex) != 0);
    return true;
}

void CZEPcbDlg::ClearReadout() {
    SetDlgItemText(res::kColorBarPosEdit, "");
    ShowRgb(0);
    ShowYuv(0);
}

void CZEPcbDlg::ShowPosition(int x, int y) {
    SetDlgItemText(res::kColorBarPosEdit, picture::FormatViewPosition({x, y}));
}

void CZEPcbDlg::ShowRgb(std::uint32_t rgb) {
    lastRgb_ = rgb;
    ShowBytes(rgb, kRgbBoxes);
}

void CZEPcbDlg::ShowYuv(std::uint32_t yuv) {
    lastYuv_ = yuv;
    ShowBytes(yuv, kYuvBoxes);
}

// Index i of the formatted texts goes to boxes[i], so the box arrays must keep the order of the
// packed bytes, highest first.
void CZEPcbDlg::ShowBytes(std::uint32_t packed, const int (&boxes)[3]) {
    const auto texts =
        picture::FormatColourBytes(packed, IsDlgButtonChecked(res::kColorBarHexCheck));
    for (int i = 0; i < 3; ++i) {
        SetDlgItemText(boxes[i], texts[i]);
    }
}

void CZEPcbDlg::OnClose() {
    // A failed write only loses the choice for the next opening.
    (void)settings::WriteSetting(settingsPath_, settings::keys::kClrBarHex,
                                 IsDlgButtonChecked(res::kColorBarHexCheck) ? 1 : 0);
    // Comes last, because the check box has to be read while the window still exists.
    DestroyWindow();
}

void CZEPcbDlg::PostNcDestroy() {
    // The owner is told before the deletion is queued, so it can drop its pointer while the object
    // is still alive.
    if (onFinalRelease_) {
        onFinalRelease_();
    }
    DeleteLater();  // once this call chain has returned
}

}  // namespace zep3d::viewer
