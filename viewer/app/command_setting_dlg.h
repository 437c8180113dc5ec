// SPDX-License-Identifier: LGPL-2.1-or-later
// CZEPcmdsetDlg: the command setting dialog, each board's picture type and sync polarity and the
// monitoring time-out; "Set" writes them into the boards.
#pragma once

#include <array>

#include "viewer/channel/channel_controller.h"
#include "viewer/console/command_settings.h"
#include "viewer/console/console_context.h"
#include "viewer/platform/cdialog.h"

namespace zep3d::viewer {

class CZEPcmdsetDlg final : public CDialog {
public:
    // `controllers` (slots 1 to 4) and `console` are borrowed for the dialog's run.
    CZEPcmdsetDlg(const CommandSettings& values,
                  const std::array<ChannelController*, 4>& controllers,
                  const ConsoleContext& console, CDialog* parent = nullptr);

    // What the dialog holds: the values handed in, after "Set" those the operator chose.
    const CommandSettings& Values() const { return values_; }

protected:
    bool OnInitDialog() override;
    // "Set": takes the choices and the time-out, writes them into the boards, ends with OK.
    void OnOK() override;

private:
    void ShowChoices();
    void ReadChoices();
    void ReadTimeout();

    CommandSettings values_;
    const std::array<ChannelController*, 4>& controllers_;
    const ConsoleContext& console_;
};

}  // namespace zep3d::viewer
