// SPDX-License-Identifier: LGPL-2.1-or-later
// The Win32 backend's dialog window: creation from the template, messages, controls, timers.
#include "viewer/platform/win32/win32_dialog.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "viewer/platform/win32/dialog_template_memory.h"
#include "viewer/platform/win32/wide_text.h"

namespace zep3d::viewer::ui {
namespace {

// First command id the system menu keeps for itself (SC_SIZE and above).
constexpr WPARAM kSystemCommandsFrom = 0xF000;

// Every dialog window of the layer, in creation order (user-interface thread only).
std::vector<Win32DialogWindow*>& AllDialogs() {
    // Holds plain pointers and owns nothing: the constructor of Win32DialogWindow adds its object
    // and the destructor takes it out.
    static std::vector<Win32DialogWindow*> dialogs;
    return dialogs;
}

// The cast relies on the dialogs of this backend having a window made by MakeDialogWindow. Without
// a parent the new window has no owner, and RunModal then has nothing to disable.
HWND OwnerHandle(CDialog* parent) {
    return parent == nullptr ? nullptr : static_cast<Win32DialogWindow&>(parent->Window()).Handle();
}

std::wstring WindowText(HWND window) {
    if (window == nullptr) {
        return {};
    }
    const int length = GetWindowTextLengthW(window);
    // The reported length leaves out the terminator, hence the extra unit. It may also exceed the
    // real length, so the text is resized to what was copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// Cuts a UTF-16 text to `limit` code units, not splitting a surrogate pair.
std::wstring CutText(std::wstring text, int limit) {
    // A negative limit means no limit. With limit 2, a text of one letter and one surrogate pair
    // (3 units) would end on the high half, so it is cut to 1 unit.
    if (limit >= 0 && text.size() > static_cast<std::size_t>(limit)) {
        std::size_t size = static_cast<std::size_t>(limit);
        if (size > 0 && IS_HIGH_SURROGATE(text[size - 1])) {
            --size;
        }
        text.resize(size);
    }
    return text;
}

}  // namespace

Win32DialogWindow::Win32DialogWindow(CDialog& owner, const DialogTemplate& dialogTemplate,
                                     CDialog* parent)
    : owner_(owner), templateId_(dialogTemplate.id) {
    // Filled before the window exists, because notifications can reach Handle while the create
    // call is still running. The kinds later decide which ids count as buttons or edit boxes.
    // Controls without an id are left out, since they could not be told apart.
    for (const ControlTemplate& control : dialogTemplate.controls) {
        if (control.id != kNoControlId) {
            kinds_[control.id] = control.kind;
        }
    }
    const std::vector<std::uint32_t> memory = BuildDialogTemplateEx(dialogTemplate);
    // The template memory is needed only during this call. Procedure has already set window_ from
    // WM_INITDIALOG by the time it returns; a failed creation leaves null, which the other methods
    // test for.
    window_ = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(memory.data()),
        OwnerHandle(parent), &Procedure, reinterpret_cast<LPARAM>(this));
    AllDialogs().push_back(this);
}

Win32DialogWindow::~Win32DialogWindow() {
    auto& dialogs = AllDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, DWLP_USER, 0);  // no message reaches this object any more
        ::DestroyWindow(window_);
    }
    // The icons go after the window, which uses them until it is destroyed; WM_SETICON does not
    // hand over their ownership.
    if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

// Recognises a window by its dialog procedure, so message boxes and other foreign windows are left
// to the normal dispatch in DispatchLayerMessage.
bool Win32DialogWindow::IsLayerDialog(HWND window) {
    return window != nullptr &&
           GetWindowLongPtrW(window, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(&Procedure);
}

// Returns a separate list, so dialogs created or destroyed later do not disturb the caller's
// iteration, though a pointer in it is valid only while its dialog lives. Hidden dialogs are left
// out.
std::vector<Win32DialogWindow*> Win32DialogWindow::OpenDialogs() {
    std::vector<Win32DialogWindow*> open;
    for (Win32DialogWindow* dialog : AllDialogs()) {
        if (dialog->IsVisible()) {
            open.push_back(dialog);
        }
    }
    return open;
}

// Links the window to its object through DWLP_USER, which WM_INITDIALOG fills from the creation
// parameter. Messages that arrive earlier, or after the destructor cleared the slot, find null and
// get the default handling.
INT_PTR CALLBACK Win32DialogWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Win32DialogWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        return TRUE;  // the focus is left to the dialog manager
    }
    auto* self = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) {
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        // From here on the methods see null and do nothing with the dead handle, and the loop in
        // RunModal ends.
        self->window_ = nullptr;  // destroyed with its owner
        return FALSE;
    }
    return self->Handle(message, wParam, lParam);
}

// TRUE tells the dialog manager that the message is dealt with; FALSE asks for its default
// handling.
INT_PTR Win32DialogWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_CLOSE:
            CDialog::Dispatch::CloseBox(owner_);
            return TRUE;
        case WM_TIMER:
            // KillTimer does not remove a WM_TIMER already in the queue. As StopTimer erases the
            // id first, such a late message is dropped here.
            if (timers_.count(static_cast<int>(wParam)) != 0) {
                CDialog::Dispatch::Timer(owner_, static_cast<int>(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command for itself, so they are masked for
            // the comparison. SC_CLOSE, 0xF060, is not below 0xF000 and goes to the default
            // handling, which sends WM_CLOSE; an own command 0x0010 goes to the owner.
            if ((wParam & 0xFFF0) < kSystemCommandsFrom) {
                CDialog::Dispatch::SysCommand(owner_, static_cast<int>(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_MOUSEMOVE:
            CDialog::Dispatch::MouseMove(owner_, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return TRUE;
        case WM_CONTEXTMENU:
            return OnContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) ? TRUE : FALSE;
        default:
            return FALSE;
    }
}

// Asks the owner for the items at the clicked point, shows them and reports the choice. False lets
// the default handling go on, which happens when the owner offers no items.
bool Win32DialogWindow::OnContextMenu(int screenX, int screenY) {
    POINT at{screenX, screenY};
    if (screenX == -1 && screenY == -1) {
        return false;  // from the keyboard: the system's own handling
    }
    // The owner works in client coordinates, while TrackPopupMenu below needs the screen position,
    // so both are kept.
    POINT client = at;
    ScreenToClient(window_, &client);
    const std::vector<MenuItem> items = CDialog::Dispatch::ContextMenu(owner_, client.x, client.y);
    if (items.empty()) {
        return false;
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return true;
    }
    for (const MenuItem& item : items) {
        if (item.text.empty()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.commandId),
                        Utf8ToWide(item.text).c_str());
        }
    }
    // The choice comes back here rather than as WM_COMMAND, so it never meets a control's id.
    const int chosen = static_cast<int>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
    // The menu is released before the command runs, so nothing is left to clean up here if the
    // command closes the dialog. A result of 0 means that nothing was chosen, so an item's command
    // id has to be nonzero.
    DestroyMenu(menu);
    if (chosen != 0) {
        CDialog::Dispatch::MenuCommand(owner_, chosen);
    }
    return true;
}

void Win32DialogWindow::OnCommand(int id, int code, HWND control) {
    // Enter and Esc come as IDOK and IDCANCEL; from a dialog without such a button they come
    // with no control.
    if (id == IDCANCEL && (control == nullptr || !HasControl(IDCANCEL))) {
        CDialog::Dispatch::Escape(owner_);
        return;
    }
    if (id == IDOK && (control == nullptr || !HasControl(IDOK))) {
        CDialog::Dispatch::Enter(owner_);
        return;
    }
    // BN_CLICKED is 0, a value other controls' notifications can share, so the code alone does not
    // prove a button click; the kind from the template decides.
    if (code == BN_CLICKED && IsButton(id)) {
        CDialog::Dispatch::Clicked(owner_, id);
    }
}

// Runs a nested message loop until EndModal sets modalEnded_ or the window is destroyed, then
// hides the window without destroying it. Returns -1 when there is no window.
int Win32DialogWindow::RunModal() {
    if (window_ == nullptr) {
        return -1;
    }
    HWND ownerWindow = GetWindow(window_, GW_OWNER);
    // An owner that is already disabled, for example by another modal dialog, is left alone, so
    // that this run does not enable it too early at its end.
    const bool disableOwner = ownerWindow != nullptr && IsWindowEnabled(ownerWindow);
    if (disableOwner) {
        EnableWindow(ownerWindow, FALSE);
    }
    modalRunning_ = true;
    modalEnded_ = false;
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    MSG message;
    while (!modalEnded_ && window_ != nullptr) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // Zero means WM_QUIT, which this loop has now taken from the queue. It is posted again
            // with the same exit code, or the outer loop would keep running.
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
            }
            break;
        }
        DispatchLayerMessage(message);
    }
    modalRunning_ = false;
    // The owner is enabled before the dialog is hidden. In the other order Windows would find it
    // disabled when choosing the next active window and could bring another program forward.
    if (disableOwner) {
        EnableWindow(ownerWindow, TRUE);
    }
    if (window_ != nullptr) {
        ShowWindow(window_, SW_HIDE);
    }
    if (ownerWindow != nullptr) {
        SetActiveWindow(ownerWindow);
    }
    return modalResult_;
}

// May be called from any handler inside the modal run. The flag is tested only after GetMessageW
// returns, and a handler reached by a sent message does not make it return, so a harmless message
// is posted.
void Win32DialogWindow::EndModal(int result) {
    modalResult_ = result;
    modalEnded_ = true;
    if (window_ != nullptr) {
        PostMessageW(window_, WM_NULL, 0, 0);  // wakes the modal loop
    }
}

void Win32DialogWindow::Show() {
    if (window_ != nullptr) {
        ShowWindow(window_, SW_SHOWNORMAL);
    }
}

void Win32DialogWindow::Hide() {
    if (window_ != nullptr) {
        ShowWindow(window_, SW_HIDE);
    }
}

bool Win32DialogWindow::IsVisible() const { return window_ != nullptr && IsWindowVisible(window_); }

void Win32DialogWindow::BringToFront() {
    if (window_ != nullptr) {
        ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
        SetActiveWindow(window_);
    }
}

// Goes by the kind in the template and not by the window class, since group boxes share the Button
// class but cannot be clicked or checked. Unknown ids give false.
bool Win32DialogWindow::IsButton(int id) const {
    const auto found = kinds_.find(id);
    if (found == kinds_.end()) {
        return false;
    }
    switch (found->second) {
        case ControlKind::kPushButton:
        case ControlKind::kDefaultPushButton:
        case ControlKind::kCheckBox:
        case ControlKind::kPushLikeCheckBox:
        case ControlKind::kRadioButton:
            return true;
        default:
            return false;
    }
}

// Sets the mark of this one button; the others of a radio group keep theirs, so the caller has to
// uncheck them.
void Win32DialogWindow::SetChecked(int id, bool checked) {
    if (IsButton(id)) {
        CheckDlgButton(window_, id, checked ? BST_CHECKED : BST_UNCHECKED);
    }
}

bool Win32DialogWindow::IsChecked(int id) const {
    return IsButton(id) && IsDlgButtonChecked(window_, id) == BST_CHECKED;
}

void Win32DialogWindow::LimitText(int id, int characters) {
    const auto found = kinds_.find(id);
    if (found == kinds_.end() ||
        (found->second != ControlKind::kEdit && found->second != ControlKind::kReadOnlyEdit)) {
        return;
    }
    // EM_LIMITTEXT restricts typing and pasting but not text set by the program. The limit is
    // therefore remembered for SetText, and text already in the box is cut below. It counts UTF-16
    // code units.
    textLimits_[id] = characters;
    SendDlgItemMessageW(window_, id, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
    const std::wstring text = WindowText(Control(id));
    if (text.size() > static_cast<std::size_t>(characters)) {
        SetWindowTextW(Control(id), CutText(text, characters).c_str());
    }
}

Rect Win32DialogWindow::ControlRect(int id) const {
    HWND control = HasControl(id) ? Control(id) : nullptr;
    RECT r{};
    if (control == nullptr || !GetWindowRect(control, &r)) {
        return {};
    }
    // Treats the rectangle as two points and moves both from screen to client coordinates. With
    // the client origin at (100, 200), a control at (110, 230)-(160, 250) becomes (10, 30)-(60,
    // 50).
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right, r.bottom};
}

void Win32DialogWindow::SetFocusTo(int id) {
    if (HWND control = Control(id)) {
        SetFocus(control);
    }
}

void Win32DialogWindow::Enable(int id, bool enable) {
    if (HWND control = Control(id)) {
        EnableWindow(control, enable ? TRUE : FALSE);
    }
}

// A missing control counts as disabled, which also makes Click ignore it.
bool Win32DialogWindow::IsEnabled(int id) const {
    HWND control = HasControl(id) ? Control(id) : nullptr;
    return control != nullptr && IsWindowEnabled(control);
}

void Win32DialogWindow::ShowControl(int id, bool show) {
    if (HWND control = Control(id)) {
        ShowWindow(control, show ? SW_SHOW : SW_HIDE);
    }
}

void Win32DialogWindow::SetText(int id, const std::string& text) {
    HWND control = HasControl(id) ? Control(id) : nullptr;
    if (control == nullptr) {
        return;
    }
    const auto limit = textLimits_.find(id);
    // Without a remembered limit, -1 makes CutText return the text whole.
    const std::wstring wide =
        CutText(Utf8ToWide(text), limit == textLimits_.end() ? -1 : limit->second);
    SetWindowTextW(control, wide.c_str());
}

std::string Win32DialogWindow::Text(int id) const {
    return HasControl(id) ? WideToUtf8(WindowText(Control(id))) : std::string();
}

void Win32DialogWindow::SetCaption(const std::string& text) {
    if (window_ != nullptr) {
        SetWindowTextW(window_, Utf8ToWide(text).c_str());
    }
}

std::string Win32DialogWindow::Caption() const { return WideToUtf8(WindowText(window_)); }

// BM_CLICK makes the button notify its dialog as a real click does, so a check box changes its
// mark and the owner is told through OnCommand before this returns.
void Win32DialogWindow::Click(int id) {
    if (IsButton(id) && IsEnabled(id)) {
        SendMessageW(Control(id), BM_CLICK, 0, 0);
    }
}

void Win32DialogWindow::StartTimer(int id, int milliseconds) {
    if (window_ != nullptr && ::SetTimer(window_, static_cast<UINT_PTR>(id),
                                         static_cast<UINT>(milliseconds), nullptr) != 0) {
        // Recorded only when the system accepted the timer, since Handle passes on just the ids in
        // this set.
        timers_.insert(id);  // setting a running timer again replaces its period
    }
}

void Win32DialogWindow::StopTimer(int id) {
    // An id that is not running is ignored. Without a window there is nothing to kill, as its
    // timers ended with it.
    if (timers_.erase(id) != 0 && window_ != nullptr) {
        ::KillTimer(window_, static_cast<UINT_PTR>(id));
    }
}

void Win32DialogWindow::SetIcon(const IconResource& icon) {
    if (window_ == nullptr) {
        return;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Loaded without LR_SHARED, so the handles belong to this object: they are kept in bigIcon_
    // and smallIcon_ and freed by the destructor.
    const auto load = [&](int metricX, int metricY) {
        return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon.id), IMAGE_ICON,
                                             GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                             LR_DEFAULTCOLOR));
    };
    if (bigIcon_ == nullptr) bigIcon_ = load(SM_CXICON, SM_CYICON);
    if (smallIcon_ == nullptr) smallIcon_ = load(SM_CXSMICON, SM_CYSMICON);
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    // Icon controls have no id: they are found among the dialog's children.
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(bigIcon_), 0);
        }
    }
}

void Win32DialogWindow::AppendMenuSeparator() {
    // FALSE returns this window's own copy of the system menu, which may be changed without
    // affecting other windows.
    if (HMENU menu = window_ ? GetSystemMenu(window_, FALSE) : nullptr) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
}

// The id has to stay below 0xF000, or Handle leaves the command to the system and the owner never
// hears of it.
void Win32DialogWindow::AppendMenuItem(int commandId, const std::string& text) {
    if (HMENU menu = window_ ? GetSystemMenu(window_, FALSE) : nullptr) {
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(commandId), Utf8ToWide(text).c_str());
    }
}

// IsDialogMessageW handles Tab, the arrow keys, Enter and Esc and dispatches what it accepts, so
// an accepted message must not be dispatched again. The root window is looked up because keys
// arrive at the focused control. Messages without a window go on to DispatchMessageW, which also
// calls the timer procedure DeletePending.
void DispatchLayerMessage(MSG& message) {
    HWND top = message.hwnd == nullptr ? nullptr : GetAncestor(message.hwnd, GA_ROOT);
    if (Win32DialogWindow::IsLayerDialog(top) && IsDialogMessageW(top, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

std::unique_ptr<DialogWindow> MakeDialogWindow(CDialog& owner, const DialogTemplate& dialogTemplate,
                                               CDialog* parent) {
    return std::make_unique<Win32DialogWindow>(owner, dialogTemplate, parent);
}

namespace {

std::vector<CDialog*>& PendingDeletions() {
    static std::vector<CDialog*> pending;
    return pending;
}

void CALLBACK DeletePending(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    std::vector<CDialog*> pending;
    // The list is emptied before anything is deleted, so a destructor that calls DeleteWhenIdle
    // adds to a fresh list and not to the one being walked. After two requests in a row, the first
    // timer deletes both dialogs and the second finds none.
    pending.swap(PendingDeletions());
    for (CDialog* dialog : pending) {
        delete dialog;
    }
}

}  // namespace

// Takes over a dialog allocated with new, for callers that may still be running inside one of its
// methods, where deleting at once would pull the object away under them. Pass each dialog once, on
// the thread that runs the message loop.
void DeleteWhenIdle(CDialog* dialog) {
    // A thread timer's message comes after the messages already queued, in any message loop,
    // modal ones included.
    PendingDeletions().push_back(dialog);
    ::SetTimer(nullptr, 0, 0, &DeletePending);
}

}  // namespace zep3d::viewer::ui
