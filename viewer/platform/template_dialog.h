// CDialog: a dialog built from a template, with its controls reached by id and timers by id.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "viewer/platform/dialog_template.h"
#include "viewer/platform/dialog_units.h"

class QButtonGroup;
class QLabel;
class QMenu;

// The dialogs of the viewer derive from this class. It creates every control of its template at
// the position the dialog units give with the template's font, gives access to them by control
// id, binds click handlers to ids and runs window timers by id. The life of a dialog: DoModal
// (OnInitDialog, the modal run, OnDestroy) or Create and DestroyWindow for a modeless one; after
// OnDestroy comes PostNcDestroy, where a modeless dialog that owns itself lets itself go.
class CDialog : public QDialog {
public:
    explicit CDialog(const zep3d::viewer::ui::DialogTemplate& dialogTemplate,
                     QWidget* parent = nullptr);
    ~CDialog() override;

    // OnInitDialog, the modal run until EndDialog, then OnDestroy. The EndDialog result.
    int DoModal();
    // Modeless: OnInitDialog, then shown. Esc and the close box then run OnClose.
    void Create();
    // Hides the dialog and runs OnDestroy and PostNcDestroy (once, also when DoModal already did).
    void DestroyWindow();
    bool IsModeless() const { return modeless_; }

    // The control with `id`, or null.
    QWidget* GetDlgItem(int id) const;
    template <typename Widget>
    Widget* DlgItem(int id) const {
        return qobject_cast<Widget*>(GetDlgItem(id));
    }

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
    QRect GetDlgItemRect(int id) const;
    void SetFocusToItem(int id);
    // Brings the window to the front and gives it the focus.
    void BringToFront();

    void EnableDlgItem(int id, bool enable);
    bool IsDlgItemEnabled(int id) const;
    void ShowDlgItem(int id, bool show);
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;

    // Runs `handler` when the button `id` is clicked (after a check box changed its mark).
    void OnClicked(int id, std::function<void()> handler);

    // Window timers by id: OnTimer(id) every `milliseconds` until KillTimer. Setting a running
    // timer again restarts it with the new period.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;

    // The dialog's icon: window icon and Icon controls.
    void SetIcon(const QPixmap& icon);
    // The window's system menu (opened with the context-menu gesture on the dialog's face);
    // its items send OnSysCommand with their command id.
    QMenu& GetSystemMenu();
    void AppendSystemMenuItem(int commandId, const std::string& text);

    const zep3d::viewer::ui::DialogBaseUnits& BaseUnits() const { return baseUnits_; }
    int TemplateId() const { return templateId_; }

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnDestroy() {}
    virtual void OnTimer(int /*id*/) {}
    // Enter key: ends the run with id 1; Esc and the close box: OnCancel, ending with id 2.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnSysCommand(int /*commandId*/) {}
    // The close box (and Esc of a modeless dialog): a modal run ends through OnCancel, a
    // modeless dialog is destroyed.
    virtual void OnClose();
    // Last call after the window is destroyed.
    virtual void PostNcDestroy() {}
    // The pointer moved over the dialog's face or over a control that takes no mouse input
    // (picture panes); x and y in client coordinates.
    virtual void OnMouseMove(int /*x*/, int /*y*/) {}
    void EndDialog(int result);

    void accept() override { OnOK(); }
    void reject() override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void CreateControl(const zep3d::viewer::ui::ControlTemplate& control);
    void InitOnce();

    int templateId_;
    zep3d::viewer::ui::DialogBaseUnits baseUnits_;
    std::map<int, QWidget*> controls_;  // owned by Qt's parent-child tree
    std::map<int, int> timers_;         // dialog timer id -> Qt timer id
    std::vector<QLabel*> iconLabels_;
    QButtonGroup* radioGroup_ = nullptr;  // of the control group being created; owned by Qt
    std::unique_ptr<QMenu> systemMenu_;
    bool initialised_ = false;
    bool destroyed_ = false;
    bool modeless_ = false;
};
