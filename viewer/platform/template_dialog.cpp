// CDialog: controls from the template, access by id, click handlers, timers.
#include "viewer/platform/template_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimerEvent>

#include "viewer/platform/qt_child.h"

using zep3d::viewer::ui::ControlKind;
using zep3d::viewer::ui::ControlTemplate;
using zep3d::viewer::ui::MakeChild;

namespace {

// Builds a fixed-size dialog from a template and runs it modal or modeless. The constructor
// creates the controls and files them by id in a map that the item functions search later. DoModal
// and Create both run the initialisation once before showing the window. OK and Cancel end in
// EndDialog, while a modeless close goes to DestroyWindow, which also follows each modal run and
// notifies the dialog once. Timers and system menu entries lead back to the dialog's handlers with
// the dialog's own numbers.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
// Below this period a timer asks for the precise kind, so that 1 ms means as fast as possible.
constexpr int kCoarseTimerFrom = 20;
// Narrowest stretch (percent) used to fit a text into the box its template gives it.
constexpr int kNarrowestStretch = 60;
constexpr int kStretchStep = 5;
// Room a button's frame and padding take from its width, in pixels.
constexpr int kButtonPadding = 8;
constexpr int kGroupTitlePadding = 16;

QFont TemplateFont(const zep3d::viewer::ui::DialogTemplate& dialogTemplate) {
    QFont font(QString::fromUtf8(dialogTemplate.fontFamily));
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

QWidget* MakeButton(const ControlTemplate& control, QWidget* parent) {
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
        case ControlKind::CheckBox:
            return MakeChild<QCheckBox>(parent, text);
        case ControlKind::RadioButton:
            return MakeChild<QRadioButton>(parent, text);
        case ControlKind::PushLikeCheckBox: {
            auto* button = MakeChild<QPushButton>(parent, text);
            button->setCheckable(true);
            // Push buttons in a QDialog are auto-default unless told otherwise, and this one would
            // then take the Enter key while it has the focus.
            button->setAutoDefault(false);
            return button;
        }
        default: {
            auto* button = MakeChild<QPushButton>(parent, text);
            // Only the template's default button reacts to the Enter key.
            button->setAutoDefault(control.kind == ControlKind::DefaultPushButton);
            button->setDefault(control.kind == ControlKind::DefaultPushButton);
            return button;
        }
    }
}

QWidget* MakeControl(const ControlTemplate& control, QWidget* parent) {
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
        case ControlKind::Label:
        case ControlKind::Icon:
            return MakeChild<QLabel>(parent, text);
        case ControlKind::GroupBox:
            return MakeChild<QGroupBox>(parent, text);
        case ControlKind::Edit:
        case ControlKind::ReadOnlyEdit: {
            auto* edit = MakeChild<QLineEdit>(parent, text);
            edit->setReadOnly(control.kind == ControlKind::ReadOnlyEdit);
            return edit;
        }
        case ControlKind::PicturePane: {
            auto* pane = MakeChild<QFrame>(parent);
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pane->setLineWidth(1);
            pane->setAttribute(Qt::WA_TransparentForMouseEvents);
            return pane;
        }
        // The remaining kinds are buttons; MakeButton in turn makes a plain push button of a kind
        // it does not name.
        default:
            return MakeButton(control, parent);
    }
}

// The width a control has for its text.
int TextRoom(const ControlTemplate& control, const QWidget& widget) {
    // The width is the current one, so the geometry must be set before this is called.
    const int width = widget.width();
    switch (control.kind) {
        case ControlKind::Label:
            return width;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            const QStyle* style = widget.style();
            const bool check = control.kind == ControlKind::CheckBox;
            // The style draws the indicator and the gap beside it, so their sizes are asked from
            // it. With a width of 100, an indicator of 13 and a gap of 6, the text has 81 pixels.
            return width -
                   style->pixelMetric(check ? QStyle::PM_IndicatorWidth
                                            : QStyle::PM_ExclusiveIndicatorWidth) -
                   style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                            : QStyle::PM_RadioButtonLabelSpacing);
        }
        case ControlKind::GroupBox:
            return width - kGroupTitlePadding;
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton:
        case ControlKind::PushLikeCheckBox:
            return width - kButtonPadding;
        default:
            return 0;  // edits scroll, panes and icons have no text
    }
}

// Templates are laid out for the metrics of their font; where the font the system gives in its
// place writes a text wider than its box, that control's font is narrowed until the text fits.
void FitText(QWidget& widget, const QString& text, int room) {
    QString shown = text;
    shown.remove(u'&');  // mnemonic markers take no room
    // A room of 0 marks a control whose text is not to be fitted, so its font is left alone.
    if (shown.isEmpty() || room <= 0 || widget.fontMetrics().horizontalAdvance(shown) <= room) {
        return;
    }
    QFont font = widget.font();
    // Tries 95, 90 and so on down to 60 percent and stops at the first stretch that fits. If none
    // fits, the font stays at 60 percent and the text may still be wider than its box.
    for (int stretch = 100 - kStretchStep; stretch >= kNarrowestStretch; stretch -= kStretchStep) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(shown) <= room) {
            break;
        }
    }
    widget.setFont(font);
}

}  // namespace

CDialog::CDialog(const zep3d::viewer::ui::DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), templateId_(dialogTemplate.id) {
    // A fixed-size window with caption, system menu and minimise box, not resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The font comes first: the base units are measured from it, and the position and size of the
    // controls and of the window are scaled by those units.
    setFont(TemplateFont(dialogTemplate));
    baseUnits_ = zep3d::viewer::ui::BaseUnitsOf(font());
    setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    // Mouse moves over picture panes (which take no mouse input) reach the dialog.
    setMouseTracking(true);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        CreateControl(control);
    }
    setFixedSize(zep3d::viewer::ui::DialogUnitsToPixels(baseUnits_, dialogTemplate.width,
                                                        dialogTemplate.height));
}

// DestroyWindow is not called here, so deleting a dialog that is still open does not run
// OnDestroy.
CDialog::~CDialog() {
    for (const auto& [id, qtId] : timers_) {
        killTimer(qtId);
    }
}

void CDialog::CreateControl(const ControlTemplate& control) {
    QWidget* widget = MakeControl(control, this);
    widget->setGeometry(zep3d::viewer::ui::DialogUnitsToPixels(baseUnits_, control.x, control.y,
                                                               control.width, control.height));
    // Needs the geometry set above, since the room for the text is taken from the widget's width.
    FitText(*widget, QString::fromUtf8(control.text), TextRoom(control, *widget));
    // The first control opens a button group even when the template does not mark it, so
    // radioGroup_ is never null when a radio button is added.
    if (control.startsGroup || radioGroup_ == nullptr) {
        radioGroup_ = zep3d::viewer::ui::MakeChild<QButtonGroup>(this);
    }
    if (control.kind == ControlKind::RadioButton) {
        // Radio buttons exclude each other within their control group only, not across the
        // whole dialog as siblings would.
        auto* radio = static_cast<QAbstractButton*>(widget);
        radio->setAutoExclusive(false);
        radioGroup_->addButton(radio);
    }
    if (control.kind == ControlKind::Icon) {
        // Done before the id is looked at, so an icon without an id still gets its picture from
        // SetIcon.
        iconLabels_.push_back(static_cast<QLabel*>(widget));
    }
    // A control without an id exists on the window but cannot be reached through GetDlgItem. If
    // two controls share an id, the later one takes the map entry.
    if (control.id != zep3d::viewer::ui::kNoControlId) {
        widget->setObjectName(QString::number(control.id));
        controls_[control.id] = widget;
    }
    if (control.id == kIdOk || control.id == kIdCancel) {
        // Null when the template gives one of these ids to something other than a button; that
        // control is then left unconnected.
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button != nullptr) {
            const int id = control.id;
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { id == kIdOk ? OnOK() : OnCancel(); });
        }
    }
}

void CDialog::InitOnce() {
    if (!initialised_) {
        // Set before the call, so that coming back here from inside OnInitDialog does not start it
        // again.
        initialised_ = true;
        (void)OnInitDialog();  // the focus is left to the window system either way
    }
}

// Returns the number given to EndDialog, for example 1 after OnOK. A second run on the same object
// shows the window again but repeats neither OnInitDialog nor the notices in DestroyWindow.
int CDialog::DoModal() {
    InitOnce();
    // Kept in a local because DestroyWindow may free the object.
    const int result = exec();
    DestroyWindow();
    return result;
}

void CDialog::Create() {
    // Set before the initialisation, so a close requested from within it already takes the
    // modeless path.
    modeless_ = true;
    InitOnce();
    show();
}

void CDialog::DestroyWindow() {
    hide();
    if (!destroyed_) {
        // Set before the handlers run, so a nested DestroyWindow from OnDestroy only hides the
        // window and does not notify twice.
        destroyed_ = true;
        OnDestroy();
        PostNcDestroy();  // may let the object go: nothing of it is touched after this
    }
}

// A modal dialog must leave through OnCancel so that exec() returns; DoModal then calls
// DestroyWindow itself.
void CDialog::OnClose() {
    if (modeless_) {
        DestroyWindow();
    } else {
        OnCancel();
    }
}

void CDialog::reject() {
    // Esc: a modal run ends as cancelled; a modeless window closes as with its close box.
    if (modeless_) {
        OnClose();
    } else {
        OnCancel();
    }
}

void CDialog::closeEvent(QCloseEvent* event) {
    // The dialog decides itself whether and how it goes.
    event->ignore();
    // A close event for a window already hidden is dropped, so a dialog that has ended is not
    // ended again.
    if (isVisible()) {
        OnClose();
    }
}

void CDialog::mouseMoveEvent(QMouseEvent* event) {
    // The position is relative to the dialog and may have a fraction; toPoint() rounds it to whole
    // pixels.
    const QPoint position = event->position().toPoint();
    OnMouseMove(position.x(), position.y());
    QDialog::mouseMoveEvent(event);
}

void CDialog::OnOK() { EndDialog(kIdOk); }

void CDialog::OnCancel() { EndDialog(kIdCancel); }

// done() hides the window and makes a running exec() return the result. DestroyWindow does not
// follow from here; in a modal run DoModal calls it afterwards.
void CDialog::EndDialog(int result) { done(result); }

// Null for an unknown id. The item functions below rely on this: setters then do nothing and
// getters return false or an empty value.
QWidget* CDialog::GetDlgItem(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

void CDialog::CheckDlgButton(int id, bool checked) {
    if (auto* button = DlgItem<QAbstractButton>(id)) {
        button->setChecked(checked);
    }
}

bool CDialog::IsDlgButtonChecked(int id) const {
    const auto* button = DlgItem<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

// Checks one button of an id range and unchecks the rest: with 10, 12 and 11, buttons 10 and 12 go
// off and 11 goes on. Ids in the range without a button are skipped. A checkId outside the range
// leaves the whole range unchecked.
void CDialog::CheckRadioButton(int first, int last, int checkId) {
    for (int id = first; id <= last; ++id) {
        auto* button = DlgItem<QAbstractButton>(id);
        if (button == nullptr) {
            continue;
        }
        // Exclusive groups refuse to uncheck their checked button directly.
        QButtonGroup* group = button->group();
        // The group's own setting is remembered and put back after each button, so a group that
        // was not exclusive stays that way.
        const bool exclusive = group != nullptr && group->exclusive();
        if (group != nullptr) {
            group->setExclusive(false);
        }
        button->setChecked(id == checkId);
        if (group != nullptr) {
            group->setExclusive(exclusive);
        }
    }
}

// Returns the lowest checked id in the range; 0 means that none is checked.
int CDialog::GetCheckedRadioButton(int first, int last) const {
    for (int id = first; id <= last; ++id) {
        if (IsDlgButtonChecked(id)) {
            return id;
        }
    }
    return 0;
}

void CDialog::LimitText(int id, int characters) {
    if (auto* edit = DlgItem<QLineEdit>(id)) {
        // Qt also cuts text already in the field to the new limit.
        edit->setMaxLength(characters);
    }
}

QRect CDialog::GetDlgItemRect(int id) const {
    const QWidget* widget = GetDlgItem(id);
    // In pixels relative to the dialog, as the controls are its direct children; an unknown id
    // gives an empty rectangle.
    return widget == nullptr ? QRect() : widget->geometry();
}

void CDialog::SetFocusToItem(int id) {
    if (QWidget* widget = GetDlgItem(id)) {
        widget->setFocus();
    }
}

void CDialog::BringToFront() {
    // Comes first because raising and activating have no visible effect on a hidden window.
    show();
    raise();
    activateWindow();
}

void CDialog::EnableDlgItem(int id, bool enable) {
    if (QWidget* widget = GetDlgItem(id)) {
        widget->setEnabled(enable);
    }
}

bool CDialog::IsDlgItemEnabled(int id) const {
    const QWidget* widget = GetDlgItem(id);
    // Also false while the whole dialog is disabled, since Qt counts a disabled parent.
    return widget != nullptr && widget->isEnabled();
}

void CDialog::ShowDlgItem(int id, bool show) {
    if (QWidget* widget = GetDlgItem(id)) {
        widget->setVisible(show);
    }
}

// Picks the setter by the widget's real type. An unknown id gives a null widget, which fails each
// cast, so the call does nothing; a picture pane is ignored too. The font is not fitted again, as
// FitText runs only at creation, so a longer text can be cut off.
void CDialog::SetDlgItemText(int id, const std::string& text) {
    const QString value = QString::fromStdString(text);
    QWidget* widget = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
    }
}

std::string CDialog::GetDlgItemText(int id) const {
    QWidget* widget = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // The text comes back with its '&' mnemonic markers.
        return button->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text().toStdString();
    }
    return {};
}

void CDialog::SetWindowText(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

std::string CDialog::GetWindowText() const { return windowTitle().toStdString(); }

// Handlers add up: a second call for the same id connects another one beside the first. OK and
// Cancel buttons are already connected in CreateControl, so OnOK or OnCancel runs before a handler
// added here.
void CDialog::OnClicked(int id, std::function<void()> handler) {
    if (auto* button = DlgItem<QAbstractButton>(id)) {
        connect(button, &QAbstractButton::clicked, this,
                [handler = std::move(handler)] { handler(); });
    }
}

void CDialog::SetTimer(int id, int milliseconds) {
    // Stops a timer already running under this id, so an id has at most one Qt timer and a
    // repeated call restarts it with the new period.
    KillTimer(id);
    // A period of 19 ms gets the precise kind, 20 ms the coarse one, which Qt may shift slightly
    // to save wake-ups.
    const Qt::TimerType kind = milliseconds < kCoarseTimerFrom ? Qt::PreciseTimer : Qt::CoarseTimer;
    const int qtId = startTimer(milliseconds, kind);
    // Qt returns 0 when it could not start the timer; the id then stays out of the map and
    // IsTimerRunning reports false.
    if (qtId != 0) {
        timers_[id] = qtId;
    }
}

void CDialog::KillTimer(int id) {
    const auto found = timers_.find(id);
    if (found != timers_.end()) {
        killTimer(found->second);
        timers_.erase(found);
    }
}

bool CDialog::IsTimerRunning(int id) const { return timers_.count(id) != 0; }

void CDialog::timerEvent(QTimerEvent* event) {
    // The map is keyed by dialog id, so the Qt id of the event is searched for among the values.
    for (const auto& [id, qtId] : timers_) {
        if (qtId == event->timerId()) {
            const int dialogId = id;  // OnTimer may change the map
            OnTimer(dialogId);
            // Leaving at once matters: if OnTimer stopped or restarted this timer, the loop's
            // iterator is no longer valid.
            return;
        }
    }
    // Timers that were not started through SetTimer are left to the base class.
    QDialog::timerEvent(event);
}

void CDialog::SetIcon(const QPixmap& icon) {
    setWindowIcon(QIcon(icon));
    for (QLabel* label : iconLabels_) {
        label->setPixmap(icon);
    }
}

QMenu& CDialog::GetSystemMenu() {
    if (!systemMenu_) {
        // The menu has two owners, this pointer and the dialog as Qt parent. The member is
        // destroyed before the QDialog base, and the menu then leaves the parent's child list, so
        // it is not deleted twice.
        systemMenu_ = std::make_unique<QMenu>(this);
    }
    return *systemMenu_;
}

void CDialog::AppendSystemMenuItem(int commandId, const std::string& text) {
    QAction* action = GetSystemMenu().addAction(QString::fromStdString(text));
    // The command number is copied into the lambda, so each entry reports its own to OnSysCommand.
    connect(action, &QAction::triggered, this, [this, commandId] { OnSysCommand(commandId); });
}

void CDialog::contextMenuEvent(QContextMenuEvent* event) {
    // Tests the pointer instead of calling GetSystemMenu(), which would create an empty menu.
    // Without entries the gesture gets Qt's usual handling.
    if (systemMenu_ && !systemMenu_->isEmpty()) {
        // popup() returns at once; the chosen entry arrives later through its triggered signal.
        systemMenu_->popup(event->globalPos());
        event->accept();
        return;
    }
    QDialog::contextMenuEvent(event);
}
