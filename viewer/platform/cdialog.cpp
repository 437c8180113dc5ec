// SPDX-License-Identifier: LGPL-2.1-or-later
// CDialog: the life of a dialog and its handlers; the window itself is the backend's.
#include "viewer/platform/cdialog.h"

#include "viewer/platform/dialog_window.h"

namespace {

// Runs a dialog's life on top of the window made by the linked backend. Calls go down through
// window_; events come back through Dispatch, which picks the virtual handler to run. The flags
// initialised_ and destroyed_ let OnInitDialog and the pair OnDestroy, PostNcDestroy run once per
// object, while modeless_ decides whether closing destroys the dialog or ends its modal run.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

}  // namespace

CDialog::CDialog(const zep3d::viewer::ui::DialogTemplate& dialogTemplate, CDialog* parent)
    : templateId_(dialogTemplate.id),
      window_(zep3d::viewer::ui::MakeDialogWindow(*this, dialogTemplate, parent)) {}

CDialog::~CDialog() = default;

void CDialog::InitOnce() {
    if (!initialised_) {
        // Set before the handler runs, so that a nested call from OnInitDialog does not start it
        // again.
        initialised_ = true;
        (void)OnInitDialog();  // the focus is left to the window system either way
    }
}

int CDialog::DoModal() {
    InitOnce();
    // Kept in a local, because DestroyWindow may let the object go and no member may be read after
    // it.
    const int result = window_->RunModal();
    DestroyWindow();
    return result;
}

void CDialog::Create() {
    modeless_ = true;
    InitOnce();
    window_->Show();
}

void CDialog::DestroyWindow() {
    // Hiding comes first and on each call; window_ itself lives until the destructor, so OnDestroy
    // can still read the controls.
    window_->Hide();
    if (!destroyed_) {
        destroyed_ = true;
        OnDestroy();
        PostNcDestroy();  // may let the object go: nothing of it is touched after this
    }
}

bool CDialog::IsWindowVisible() const { return window_->IsVisible(); }

void CDialog::Close() {
    if (window_->IsVisible()) {
        OnClose();
    }
}

void CDialog::OnClose() {
    if (modeless_) {
        DestroyWindow();
    } else {
        // OnCancel ends the run with id 2; DoModal then gets control back and does the destroying.
        OnCancel();
    }
}

void CDialog::OnOK() { EndDialog(kIdOk); }

void CDialog::OnCancel() { EndDialog(kIdCancel); }

void CDialog::EndDialog(int result) { window_->EndModal(result); }


void CDialog::CheckDlgButton(int id, bool checked) { window_->SetChecked(id, checked); }

bool CDialog::IsDlgButtonChecked(int id) const { return window_->IsChecked(id); }

void CDialog::CheckRadioButton(int first, int last, int checkId) {
    // With 10, 12 and 11 as arguments, 10 is unchecked, 11 checked and 12 unchecked. A checkId
    // outside the range leaves all its buttons unchecked.
    for (int id = first; id <= last; ++id) {
        if (window_->IsButton(id)) {
            window_->SetChecked(id, id == checkId);
        }
    }
}

int CDialog::GetCheckedRadioButton(int first, int last) const {
    // Goes upwards, so the lowest id wins if several are checked.
    for (int id = first; id <= last; ++id) {
        if (IsDlgButtonChecked(id)) {
            return id;
        }
    }
    return 0;
}

void CDialog::LimitText(int id, int characters) { window_->LimitText(id, characters); }

zep3d::viewer::ui::Rect CDialog::GetDlgItemRect(int id) const { return window_->ControlRect(id); }

void CDialog::SetFocusToItem(int id) { window_->SetFocusTo(id); }

void CDialog::BringToFront() { window_->BringToFront(); }

void CDialog::EnableDlgItem(int id, bool enable) { window_->Enable(id, enable); }

bool CDialog::IsDlgItemEnabled(int id) const { return window_->IsEnabled(id); }

void CDialog::ShowDlgItem(int id, bool show) { window_->ShowControl(id, show); }

void CDialog::SetDlgItemText(int id, const std::string& text) { window_->SetText(id, text); }

std::string CDialog::GetDlgItemText(int id) const { return window_->Text(id); }

void CDialog::SetWindowText(const std::string& text) { window_->SetCaption(text); }

std::string CDialog::GetWindowText() const { return window_->Caption(); }

void CDialog::OnClicked(int id, std::function<void()> handler) {
    if (window_->IsButton(id)) {
        // Handlers add up: a second one for the same id runs after the first instead of replacing
        // it.
        clickHandlers_[id].push_back(std::move(handler));
    }
}

void CDialog::ClickDlgItem(int id) { window_->Click(id); }

void CDialog::SetTimer(int id, int milliseconds) { window_->StartTimer(id, milliseconds); }

void CDialog::KillTimer(int id) { window_->StopTimer(id); }

bool CDialog::IsTimerRunning(int id) const { return window_->IsTimerRunning(id); }

void CDialog::SetIcon(const zep3d::viewer::ui::IconResource& icon) { window_->SetIcon(icon); }

void CDialog::AppendSystemMenuSeparator() {
    window_->AppendMenuSeparator();
    // DialogWindow has no call to read its menu back, so the texts are also kept here, in the same
    // order.
    systemMenuItems_.emplace_back();
}

void CDialog::AppendSystemMenuItem(int commandId, const std::string& text) {
    window_->AppendMenuItem(commandId, text);
    systemMenuItems_.push_back(text);
}

std::vector<std::string> CDialog::SystemMenuItems() const { return systemMenuItems_; }

void CDialog::DeleteLater() { zep3d::viewer::ui::DeleteWhenIdle(this); }

void CDialog::Dispatch::Clicked(CDialog& dialog, int id) {
    // OnOK and OnCancel run before the bound handlers. They must leave the object alive, since
    // clickHandlers_ is read afterwards; DeleteLater puts a deletion off.
    if (id == kIdOk) {
        dialog.OnOK();
    } else if (id == kIdCancel) {
        dialog.OnCancel();
    }
    const auto found = dialog.clickHandlers_.find(id);
    if (found == dialog.clickHandlers_.end()) {
        return;
    }
    // A copy: a handler may bind further handlers.
    const std::vector<std::function<void()>> handlers = found->second;
    for (const auto& handler : handlers) {
        handler();
    }
}

void CDialog::Dispatch::Escape(CDialog& dialog) {
    if (dialog.modeless_) {
        dialog.OnClose();
    } else {
        // Goes past OnClose, so an override of OnClose does not see Esc in a modal run.
        dialog.OnCancel();
    }
}

void CDialog::Dispatch::CloseBox(CDialog& dialog) { dialog.OnClose(); }
