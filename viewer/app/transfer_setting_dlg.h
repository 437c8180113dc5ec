// SPDX-License-Identifier: LGPL-2.1-or-later
// ZEPtrnsfersetDlg: the Transfer Files Setting dialog, the setting file of each board slot.
#pragma once

#include <array>
#include <string>

#include "viewer/platform/cdialog.h"

namespace zep3d::viewer {

class ZEPtrnsfersetDlg final : public CDialog {
public:
    using PathSet = std::array<std::string, 4>;  // board slots 1 to 4

    explicit ZEPtrnsfersetDlg(const PathSet& paths, CDialog* parent = nullptr);

    // The paths handed in; after OK the texts of the four boxes as they were, empty ones too.
    const PathSet& Paths() const { return paths_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // "...": the file chosen replaces the slot's box; cancelling leaves it.
    void ChooseFile(int slot);

    PathSet paths_;
};

}  // namespace zep3d::viewer
