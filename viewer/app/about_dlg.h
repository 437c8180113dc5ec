// SPDX-License-Identifier: LGPL-2.1-or-later
// CAboutDlg: the about box, opened from the main dialog's system menu.
#pragma once

#include "viewer/platform/cdialog.h"

namespace zep3d::viewer {

class CAboutDlg final : public CDialog {
public:
    explicit CAboutDlg(const ui::IconResource& icon, CDialog* parent = nullptr);
};

}  // namespace zep3d::viewer
