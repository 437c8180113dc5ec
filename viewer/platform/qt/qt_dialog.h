// SPDX-License-Identifier: LGPL-2.1-or-later
// The Qt backend's dialog window: a QDialog with the template's controls as child widgets.
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "viewer/platform/dialog_window.h"
#include "viewer/platform/qt/dialog_units.h"

class QButtonGroup;
class QLabel;
class QMenu;

namespace zep3d::viewer::ui {

// The QDialog of one CDialog: hands the window system's events to the dialog's handlers.
class QtDialogFrame final : public QDialog {
public:
    QtDialogFrame(CDialog& owner, QWidget* parent);

    CDialog& Owner() const { return owner_; }
    // The system menu (opened with the context-menu gesture on the dialog's face).
    QMenu& SystemMenu();
    // Dialog timer id -> Qt timer id.
    std::map<int, int>& Timers() { return timers_; }

    // The Enter and Esc keys.
    void accept() override;
    void reject() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void PopUpContextMenu(const std::vector<MenuItem>& items, const QPoint& at);

    CDialog& owner_;
    std::map<int, int> timers_;
    std::unique_ptr<QMenu> systemMenu_;
};

class QtDialogWindow final : public DialogWindow {
public:
    QtDialogWindow(CDialog& owner, const DialogTemplate& dialogTemplate, CDialog* parent);
    ~QtDialogWindow() override;

    int RunModal() override;
    void EndModal(int result) override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override;
    void BringToFront() override;

    bool HasControl(int id) const override { return Control(id) != nullptr; }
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
    bool IsTimerRunning(int id) const override;

    void SetIcon(const IconResource& icon) override;
    void AppendMenuSeparator() override;
    void AppendMenuItem(int commandId, const std::string& text) override;

    // The window and its controls; null once Qt has deleted the window with its parent.
    QtDialogFrame* Frame() const { return frame_.data(); }
    QWidget* Control(int id) const;
    const DialogBaseUnits& BaseUnits() const { return baseUnits_; }

private:
    void CreateControl(const ControlTemplate& control);

    QPointer<QtDialogFrame> frame_;
    DialogBaseUnits baseUnits_;
    std::map<int, QWidget*> controls_;  // owned by Qt's parent-child tree
    std::vector<QLabel*> iconLabels_;
    QButtonGroup* radioGroup_ = nullptr;  // of the control group being created; owned by Qt
};

// The Qt side of a dialog, for the backend's other parts and for tests.
QtDialogWindow& QtWindowOf(const CDialog& dialog);
// The dialog of a window, or null when `window` is no dialog's.
CDialog* DialogOf(QWidget* window);

}  // namespace zep3d::viewer::ui
