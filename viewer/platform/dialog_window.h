// SPDX-License-Identifier: LGPL-2.1-or-later
// The window system's side of CDialog: what each backend implements, and how it calls back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "viewer/platform/dialog_template.h"
#include "viewer/platform/geometry.h"
#include "viewer/platform/cdialog.h"

namespace zep3d::viewer::ui {

// One dialog window built from its template. Ids that name no control (or not a control of the
// kind an operation needs) are ignored, as the window system ignores them.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    // Shows the window modally until EndModal; its result.
    virtual int RunModal() = 0;
    virtual void EndModal(int result) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual void BringToFront() = 0;

    virtual bool HasControl(int id) const = 0;
    virtual bool IsButton(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void LimitText(int id, int characters) = 0;
    virtual Rect ControlRect(int id) const = 0;
    virtual void SetFocusTo(int id) = 0;
    virtual void Enable(int id, bool enable) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void ShowControl(int id, bool show) = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual std::string Text(int id) const = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual std::string Caption() const = 0;
    // A click as the operator's: the button's state changes, then Dispatch::Clicked.
    virtual void Click(int id) = 0;

    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void StopTimer(int id) = 0;
    virtual bool IsTimerRunning(int id) const = 0;

    virtual void SetIcon(const IconResource& icon) = 0;
    virtual void AppendMenuSeparator() = 0;
    virtual void AppendMenuItem(int commandId, const std::string& text) = 0;
};

// Made by the backend the build links.
std::unique_ptr<DialogWindow> MakeDialogWindow(CDialog& owner, const DialogTemplate& dialogTemplate,
                                               CDialog* parent);
// Deletes `dialog` once the backend's message loop runs again.
void DeleteWhenIdle(CDialog* dialog);

}  // namespace zep3d::viewer::ui

// The events of the window system, handed to the dialog's handlers.
class CDialog::Dispatch {
public:
    // A button was clicked (its state already changed): OK and Cancel end the run, the handlers
    // bound with OnClicked run.
    static void Clicked(CDialog& dialog, int id);
    // The Enter key.
    static void Enter(CDialog& dialog) { dialog.OnOK(); }
    // Esc: a modal run ends as cancelled; a modeless window closes as with its close box.
    static void Escape(CDialog& dialog);
    static void CloseBox(CDialog& dialog);
    static void Timer(CDialog& dialog, int id) { dialog.OnTimer(id); }
    static void SysCommand(CDialog& dialog, int commandId) { dialog.OnSysCommand(commandId); }
    static std::vector<zep3d::viewer::ui::MenuItem> ContextMenu(CDialog& dialog, int x, int y) {
        return dialog.ContextMenuAt(x, y);
    }
    static void MenuCommand(CDialog& dialog, int commandId) { dialog.OnMenuCommand(commandId); }
    static void MouseMove(CDialog& dialog, int x, int y) { dialog.OnMouseMove(x, y); }
};
