// SPDX-License-Identifier: LGPL-2.1-or-later
// ZEPtrnsfersetDlg: the Transfer Files Setting dialog.
#include "transfer_setting_dlg.h"

#include <optional>

#include "viewer/platform/file_dialogs.h"
#include "viewer/res/resource_ids.h"
#include "viewer/res/viewer_resources.h"

namespace zep3d::viewer {
namespace {

constexpr char kSettingFileFilter[] = "DATファイル (*.dat)|*.dat|全てのファイル (*.*)|*.*|";

}  // namespace

ZEPtrnsfersetDlg::ZEPtrnsfersetDlg(const PathSet& paths, CDialog* parent)
    : CDialog(res::TransferSettingDialogTemplate(), parent), paths_(paths) {
    for (int slot = 1; slot <= static_cast<int>(paths_.size()); ++slot) {
        OnClicked(res::kTransferBrowseButton[slot - 1], [this, slot] { ChooseFile(slot); });
    }
}

bool ZEPtrnsfersetDlg::OnInitDialog() {
    for (int slot = 1; slot <= static_cast<int>(paths_.size()); ++slot) {
        SetDlgItemText(res::kTransferPathEdit[slot - 1], paths_[slot - 1]);
    }
    return true;
}

void ZEPtrnsfersetDlg::ChooseFile(int slot) {
    // No initial name: the dialog opens on the current folder, which it leaves as it is.
    const std::optional<std::string> path = ui::GetOpenFilePath(this, kSettingFileFilter, "");
    if (path) {
        SetDlgItemText(res::kTransferPathEdit[slot - 1], *path);
    }
}

void ZEPtrnsfersetDlg::OnOK() {
    for (int slot = 1; slot <= static_cast<int>(paths_.size()); ++slot) {
        paths_[slot - 1] = GetDlgItemText(res::kTransferPathEdit[slot - 1]);
    }
    EndDialog(res::kIdOk);
}

}  // namespace zep3d::viewer
