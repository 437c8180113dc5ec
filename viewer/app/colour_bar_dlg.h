// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPcbDlg: the colour bar, a small modeless window with the position and colour under the
// pointer in the main view.
#pragma once

#include <cstdint>
#include <functional>

#include "settings/settings_path.h"
#include "viewer/platform/cdialog.h"

namespace zep3d::viewer {

// Owns itself: it is made as a child of the main dialog, and once its window is destroyed (the
// close box, or Esc) it tells its owner through `onFinalRelease` and lets itself go.
class CZEPcbDlg final : public CDialog {
public:
    CZEPcbDlg(settings::SettingsPath settingsPath, std::function<void()> onFinalRelease,
              CDialog* parent = nullptr);

    // Empty position, and 0 in all six colour boxes.
    void ClearReadout();
    void ShowPosition(int x, int y);
    // Packed R x 65536 + G x 256 + B, in the base the "Hex" box chooses; remembered.
    void ShowRgb(std::uint32_t rgb);
    // Packed Y x 65536 + U x 256 + V, likewise.
    void ShowYuv(std::uint32_t yuv);

protected:
    bool OnInitDialog() override;
    void OnClose() override;
    void PostNcDestroy() override;

private:
    void ShowBytes(std::uint32_t packed, const int (&boxes)[3]);

    settings::SettingsPath settingsPath_;
    std::function<void()> onFinalRelease_;
    std::uint32_t lastRgb_ = 0;
    std::uint32_t lastYuv_ = 0;
};

}  // namespace zep3d::viewer
