// SPDX-License-Identifier: LGPL-2.1-or-later
// The about box: template 100 with the program's icon; OK closes it.
#include "about_dlg.h"

#include "viewer/res/viewer_resources.h"

namespace zep3d::viewer {

CAboutDlg::CAboutDlg(const ui::IconResource& icon, CDialog* parent)
    : CDialog(res::AboutDialogTemplate(), parent) {
    SetIcon(icon);
}

}  // namespace zep3d::viewer
