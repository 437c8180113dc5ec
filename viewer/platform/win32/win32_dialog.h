// SPDX-License-Identifier: LGPL-2.1-or-later
// The Win32 backend's dialog window: a dialog the dialog manager builds from the template.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <vector>

#include "viewer/platform/dialog_window.h"

namespace zep3d::viewer::ui {

// The window is created hidden with CreateDialogIndirectParamW when the dialog object is made,
// so that its controls can be reached before it runs (handlers are bound in constructors). A
// modal run shows it with the owner disabled and pumps messages until EndModal, as
// DialogBoxIndirectParamW would.
class Win32DialogWindow final : public DialogWindow {
public:
    Win32DialogWindow(CDialog& owner, const DialogTemplate& dialogTemplate, CDialog* parent);
    ~Win32DialogWindow() override;

    int RunModal() override;
    void EndModal(int result) override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override;
    void BringToFront() override;

    bool HasControl(int id) const override { return kinds_.count(id) != 0 && Control(id); }
    bool IsButton(int id) const override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void LimitText(int id, int characters) override;
    Rect ControlRect(int id) const override;
    void SetFocusTo(int id) override;
    void Enable(int id, bool enable) override;
    bool IsEnabled(int id) const override;
    void ShowControl(int id, bool show) override;
    void SetText(int id, const std::string& text) override;
    std::string Text(int id) const override;
    void SetCaption(const std::string& text) override;
    std::string Caption() const override;
    void Click(int id) override;

    void StartTimer(int id, int milliseconds) override;
    void StopTimer(int id) override;
    bool IsTimerRunning(int id) const override { return timers_.count(id) != 0; }

    void SetIcon(const IconResource& icon) override;
    void AppendMenuSeparator() override;
    void AppendMenuItem(int commandId, const std::string& text) override;

    HWND Handle() const { return window_; }
    HWND Control(int id) const { return window_ ? GetDlgItem(window_, id) : nullptr; }
    CDialog& Owner() const { return owner_; }
    int TemplateId() const { return templateId_; }

    // Whether `window` is one of the layer's dialogs (for IsDialogMessageW in message loops).
    static bool IsLayerDialog(HWND window);
    // The open (visible) dialogs, oldest first.
    static std::vector<Win32DialogWindow*> OpenDialogs();

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code, HWND control);
    // The context menu the dialog offers at the screen point; false when it offers none.
    bool OnContextMenu(int screenX, int screenY);

    CDialog& owner_;
    int templateId_;
    HWND window_ = nullptr;
    std::map<int, ControlKind> kinds_;
    std::map<int, int> textLimits_;
    std::set<int> timers_;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    bool modalRunning_ = false;
    bool modalEnded_ = false;
    int modalResult_ = 0;
};

// Pumps one message through the layer's dialogs (IsDialogMessageW for keys) or dispatches it.
void DispatchLayerMessage(MSG& message);

}  // namespace zep3d::viewer::ui

namespace zep3d::viewer::ui {

// What the pane surface attached to `control` holds (null image when none is attached or it
// holds no bitmap): for the test script.
PixelImage PanePixelsOfControl(HWND control);
// How many pictures that surface has drawn.
long long PaneDrawsOfControl(HWND control);

}  // namespace zep3d::viewer::ui
