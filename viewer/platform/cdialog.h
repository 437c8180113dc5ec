// SPDX-License-Identifier: LGPL-2.1-or-later
// CDialog: a dialog built from a template, with its controls reached by id and timers by id.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "viewer/platform/dialog_template.h"
#include "viewer/platform/geometry.h"

namespace zep3d::viewer::ui {
class DialogWindow;

// An item of a context menu; an empty text is a separator.
struct MenuItem {
    int commandId = 0;
    std::string text;
};

}  // namespace zep3d::viewer::ui

// The dialogs of the viewer derive from this class. It creates every control of its template at
// the position the dialog units give with the template's font, gives access to them by control
// id, binds click handlers to ids and runs window timers by id. The life of a dialog: DoModal
// (OnInitDialog, the modal run, OnDestroy) or Create and DestroyWindow for a modeless one; after
// OnDestroy comes PostNcDestroy, where a modeless dialog that owns itself lets itself go.
// The window system behind it is chosen by the build (Qt, or Win32 on Windows); nothing of it
// shows here. User-interface thread only.
class CDialog {
public:
    // `parent` (borrowed) owns the window: a child dialog stays above it and goes with it.
    explicit CDialog(const zep3d::viewer::ui::DialogTemplate& dialogTemplate,
                     CDialog* parent = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // OnInitDialog, the modal run until EndDialog, then OnDestroy. The EndDialog result.
    int DoModal();
    // Modeless: OnInitDialog, then shown. Esc and the close box then run OnClose.
    void Create();
    // Hides the dialog and runs OnDestroy and PostNcDestroy (once, also when DoModal already did).
    void DestroyWindow();
    bool IsWindowVisible() const;
    // As the close box: OnClose when the window is shown.
    void Close();

    // Check boxes and radio buttons; ids that are not buttons are ignored.
    void CheckDlgButton(int id, bool checked);
    bool IsDlgButtonChecked(int id) const;
    // Checks `checkId` and unchecks the other buttons of first..last.
    void CheckRadioButton(int first, int last, int checkId);
    // The checked button among first..last, or 0 when none is checked.
    int GetCheckedRadioButton(int first, int last) const;

    // Edit boxes: at most `characters` can be typed or pasted; a longer text set is cut.
    void LimitText(int id, int characters);
    // The control's rectangle (its border included) in the dialog's client coordinates; empty
    // for an unknown id.
    zep3d::viewer::ui::Rect GetDlgItemRect(int id) const;
    void SetFocusToItem(int id);
    // Brings the window to the front and gives it the focus.
    void BringToFront();

    void EnableDlgItem(int id, bool enable);
    bool IsDlgItemEnabled(int id) const;
    void ShowDlgItem(int id, bool show);
    // Texts are UTF-8.
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;

    // Runs `handler` when the button `id` is clicked (after a check box changed its mark).
    void OnClicked(int id, std::function<void()> handler);
    // Clicks the button `id` as the operator would (a test hook; nothing for other controls).
    void ClickDlgItem(int id);

    // Window timers by id: OnTimer(id) every `milliseconds` until KillTimer. Setting a running
    // timer again restarts it with the new period.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;

    // The dialog's icon: window icon and Icon controls.
    void SetIcon(const zep3d::viewer::ui::IconResource& icon);
    // The window's system menu; its items send OnSysCommand with their command id.
    void AppendSystemMenuSeparator();
    void AppendSystemMenuItem(int commandId, const std::string& text);
    // The texts of the items appended (separators as empty texts).
    std::vector<std::string> SystemMenuItems() const;
    // Runs the item's command as the menu would (a test hook).
    void ChooseSystemMenuItem(int commandId) { OnSysCommand(commandId); }
    // The context menu the dialog offers at client point (x, y), and the choice of one of its
    // items, as the window system asks for them (test hooks).
    std::vector<zep3d::viewer::ui::MenuItem> ContextMenuItemsAt(int x, int y) {
        return ContextMenuAt(x, y);
    }
    void ChooseContextMenuItem(int commandId) { OnMenuCommand(commandId); }

    // Has the object deleted once the window system is back in its message loop: how a
    // modeless dialog that owns itself goes from PostNcDestroy.
    void DeleteLater();

    int TemplateId() const { return templateId_; }

    // The window system's part, for the backend and its tests.
    zep3d::viewer::ui::DialogWindow& Window() const { return *window_; }
    // How the window system reaches the handlers below (see dialog_window.h).
    class Dispatch;

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnDestroy() {}
    virtual void OnTimer(int /*id*/) {}
    // Enter key: ends the run with id 1; Esc and the close box: OnCancel, ending with id 2.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnSysCommand(int /*commandId*/) {}
    // The context-menu gesture at client point (x, y), over the dialog's face or a picture pane:
    // the items of the menu to pop up there. Empty (the default): the system menu's place.
    virtual std::vector<zep3d::viewer::ui::MenuItem> ContextMenuAt(int /*x*/, int /*y*/) {
        return {};
    }
    // An item of that context menu was chosen.
    virtual void OnMenuCommand(int /*commandId*/) {}
    // The close box (and Esc of a modeless dialog): a modal run ends through OnCancel, a
    // modeless dialog is destroyed.
    virtual void OnClose();
    // Last call after the window is destroyed.
    virtual void PostNcDestroy() {}
    // The pointer moved over the dialog's face or over a control that takes no mouse input
    // (picture panes); x and y in client coordinates.
    virtual void OnMouseMove(int /*x*/, int /*y*/) {}
    void EndDialog(int result);

private:
    void InitOnce();

    int templateId_;
    std::unique_ptr<zep3d::viewer::ui::DialogWindow> window_;
    std::map<int, std::vector<std::function<void()>>> clickHandlers_;
    std::vector<std::string> systemMenuItems_;
    bool initialised_ = false;
    bool destroyed_ = false;
    bool modeless_ = false;
};
