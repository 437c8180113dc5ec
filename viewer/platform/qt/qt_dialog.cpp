// SPDX-License-Identifier: LGPL-2.1-or-later
// The Qt backend's dialog window: controls from the template, access by id, timers, the menu.
#include "viewer/platform/qt/qt_dialog.h"

#include <QAbstractButton>
#include <QApplication>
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
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QTimerEvent>

#include "viewer/platform/qt/qt_child.h"

namespace zep3d::viewer::ui {
namespace {

// Below this period a timer asks for the precise kind, so that 1 ms means as fast as possible.
constexpr int kCoarseTimerFrom = 20;
// Narrowest stretch (percent) used to fit a text into the box its template gives it.
constexpr int kNarrowestStretch = 60;
// Tried widths go 95, 90, 85 and so on down to 60 percent: eight steps at most.
constexpr int kStretchStep = 5;
// Room a button's frame and padding take from its width, in pixels.
constexpr int kButtonPadding = 8;
// Pixels held back from a group box's width before its title is fitted.
constexpr int kGroupTitlePadding = 16;

// Qt may put another family in place of a missing one, which is why the units and text widths are
// measured from the font and not assumed.
QFont TemplateFont(const DialogTemplate& dialogTemplate) {
    QFont font(QString::fromUtf8(dialogTemplate.fontFamily));
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

// Each kind made here is a QAbstractButton, which is what IsButton, SetChecked and Click look for.
// MakeControl keeps the other kinds away from the default branch.
QWidget* MakeButton(const ControlTemplate& control, QWidget* parent) {
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
        case ControlKind::kCheckBox:
            return MakeChild<QCheckBox>(parent, text);
        case ControlKind::kRadioButton:
            return MakeChild<QRadioButton>(parent, text);
        case ControlKind::kPushLikeCheckBox: {
            auto* button = MakeChild<QPushButton>(parent, text);
            button->setCheckable(true);
            // A push button in a QDialog is auto-default unless told otherwise, and Enter would
            // then toggle this one while it has the focus.
            button->setAutoDefault(false);
            return button;
        }
        default: {
            auto* button = MakeChild<QPushButton>(parent, text);
            // Only the template's default button reacts to the Enter key.
            button->setAutoDefault(control.kind == ControlKind::kDefaultPushButton);
            button->setDefault(control.kind == ControlKind::kDefaultPushButton);
            return button;
        }
    }
}

// Controls become children of `parent` in template order, and Qt's tab order follows the order of
// creation, so reordering a template also changes how Tab moves.
QWidget* MakeControl(const ControlTemplate& control, QWidget* parent) {
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
        case ControlKind::kLabel:
        // An icon starts as a label; SetIcon gives it its picture later.
        case ControlKind::kIcon:
            return MakeChild<QLabel>(parent, text);
        case ControlKind::kGroupBox:
            return MakeChild<QGroupBox>(parent, text);
        case ControlKind::kEdit:
        case ControlKind::kReadOnlyEdit: {
            auto* edit = MakeChild<QLineEdit>(parent, text);
            edit->setReadOnly(control.kind == ControlKind::kReadOnlyEdit);
            return edit;
        }
        case ControlKind::kPicturePane: {
            auto* pane = MakeChild<QFrame>(parent);
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pane->setLineWidth(1);
            // The event goes to the frame below instead, so OnMouseMove gets the position in
            // client coordinates without any conversion.
            pane->setAttribute(Qt::WA_TransparentForMouseEvents);
            return pane;
        }
        default:
            return MakeButton(control, parent);
    }
}

// The width a control has for its text.
int TextRoom(const ControlTemplate& control, const QWidget& widget) {
    // Reads the real pixel width, so the geometry must be set before this is called.
    const int width = widget.width();
    switch (control.kind) {
        case ControlKind::kLabel:
            return width;
        case ControlKind::kCheckBox:
        case ControlKind::kRadioButton: {
            const QStyle* style = widget.style();
            const bool check = control.kind == ControlKind::kCheckBox;
            // The mark and the gap beside it are taken off: with a mark of 13 and a gap of 6
            // pixels, a box 100 wide leaves 81 for the text.
            return width -
                   style->pixelMetric(check ? QStyle::PM_IndicatorWidth
                                            : QStyle::PM_ExclusiveIndicatorWidth) -
                   style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                            : QStyle::PM_RadioButtonLabelSpacing);
        }
        case ControlKind::kGroupBox:
            return width - kGroupTitlePadding;
        case ControlKind::kPushButton:
        case ControlKind::kDefaultPushButton:
        case ControlKind::kPushLikeCheckBox:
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
    if (shown.isEmpty() || room <= 0 || widget.fontMetrics().horizontalAdvance(shown) <= room) {
        return;
    }
    QFont font = widget.font();
    // Takes the widest stretch that fits. A text of 120 pixels in a room of 100 measures about
    // 114, 108 and 102 at 95, 90 and 85 percent, then about 96 at 80, where the loop stops. If
    // none fits, the narrowest stretch stays.
    for (int stretch = 100 - kStretchStep; stretch >= kNarrowestStretch; stretch -= kStretchStep) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(shown) <= room) {
            break;
        }
    }
    // Touches this control alone: even the controls drawn inside a group box are children of the
    // frame, so they don't inherit the box's narrowed font.
    widget.setFont(font);
}

// A null parent gives a null frame, and the new dialog becomes a window without an owner.
QtDialogFrame* FrameOf(CDialog* dialog) {
    return dialog == nullptr ? nullptr : QtWindowOf(*dialog).Frame();
}

}  // namespace

QtDialogFrame::QtDialogFrame(CDialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}

QMenu& QtDialogFrame::SystemMenu() {
    if (!systemMenu_) {
        // Made on first use, so a dialog that appends nothing has no menu. The unique_ptr is
        // destroyed before the QObject base deletes its children, so the menu is freed once
        // although it also has a parent.
        systemMenu_ = std::make_unique<QMenu>(this);
    }
    return *systemMenu_;
}

// QDialog::accept is left out on purpose of order: the frame must not hide or set a result until
// OnOK chooses to, through EndDialog and done().
void QtDialogFrame::accept() { CDialog::Dispatch::Enter(owner_); }

// As with accept, the base is not called. QDialog::done() does not come back through here, so
// EndModal cannot loop.
void QtDialogFrame::reject() { CDialog::Dispatch::Escape(owner_); }

void QtDialogFrame::closeEvent(QCloseEvent* event) {
    // The dialog decides itself whether and how it goes.
    event->ignore();
    // A hidden frame has nothing left to close; without this test OnClose would run for a dialog
    // already put away.
    if (isVisible()) {
        CDialog::Dispatch::CloseBox(owner_);
    }
}

void QtDialogFrame::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    CDialog::Dispatch::MouseMove(owner_, position.x(), position.y());
    QDialog::mouseMoveEvent(event);
}

void QtDialogFrame::timerEvent(QTimerEvent* event) {
    // The map goes from the dialog's id to Qt's, so Qt's id is searched among the values. A timer
    // that is not in it is left to QDialog.
    for (const auto& [id, qtId] : timers_) {
        if (qtId == event->timerId()) {
            const int dialogId = id;  // OnTimer may change the map
            CDialog::Dispatch::Timer(owner_, dialogId);
            // Must leave at once: OnTimer may have called KillTimer or SetTimer and erased the
            // entry the loop stands on.
            return;
        }
    }
    QDialog::timerEvent(event);
}

void QtDialogFrame::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint at = event->pos();
    // The dialog is asked first, in client coordinates; the menus themselves pop up at the global
    // position.
    const std::vector<MenuItem> items = CDialog::Dispatch::ContextMenu(owner_, at.x(), at.y());
    if (!items.empty()) {
        PopUpContextMenu(items, event->globalPos());
        event->accept();
        return;
    }
    // Tests the pointer itself, since SystemMenu() would create an empty menu just by being asked.
    if (systemMenu_ && !systemMenu_->isEmpty()) {
        systemMenu_->popup(event->globalPos());
        event->accept();
        return;
    }
    QDialog::contextMenuEvent(event);
}

void QtDialogFrame::PopUpContextMenu(const std::vector<MenuItem>& items, const QPoint& at) {
    // popup() returns at once, so the menu has to outlive this call and cannot be a local object.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);  // goes once it is closed, chosen or not
    for (const MenuItem& item : items) {
        if (item.text.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        // The command id is captured by value, because `items` is gone by the time the operator
        // chooses.
        QObject::connect(action, &QAction::triggered, this, [this, id = item.commandId] {
            CDialog::Dispatch::MenuCommand(owner_, id);
        });
    }
    menu->popup(at);
}

QtDialogWindow::QtDialogWindow(CDialog& owner, const DialogTemplate& dialogTemplate,
                               CDialog* parent)
    : frame_(new QtDialogFrame(owner, FrameOf(parent))) {
    // A fixed-size window with caption, system menu and minimise box, not resizable.
    frame_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    // Font, base units, controls: the order matters. The units are measured from this font, the
    // controls inherit it, and each position is scaled by those units.
    frame_->setFont(TemplateFont(dialogTemplate));
    baseUnits_ = BaseUnitsOf(frame_->font());
    frame_->setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    // Mouse moves over picture panes (which take no mouse input) reach the dialog.
    frame_->setMouseTracking(true);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        CreateControl(control);
    }
    // This is the client area; the caption and the window border come on top of it.
    frame_->setFixedSize(
        DialogUnitsToPixels(baseUnits_, dialogTemplate.width, dialogTemplate.height));
}

QtDialogWindow::~QtDialogWindow() {
    // The frame may already be gone: a child dialog's frame is a Qt child of its parent's frame
    // and is deleted with it.
    if (frame_) {
        for (const auto& [id, qtId] : frame_->Timers()) {
            frame_->killTimer(qtId);
        }
        delete frame_.data();  // with its controls
    }
}

void QtDialogWindow::CreateControl(const ControlTemplate& control) {
    QWidget* widget = MakeControl(control, frame_);
    // Set before FitText, which needs the width in pixels. With base units of 6 by 13, x 7 becomes
    // 10.5, rounded to 11, width 50 becomes 75, and height 14 becomes 22.75, rounded to 23.
    widget->setGeometry(
        DialogUnitsToPixels(baseUnits_, control.x, control.y, control.width, control.height));
    FitText(*widget, QString::fromUtf8(control.text), TextRoom(control, *widget));
    // Any kind of control can open a group, and the first control opens one even without the mark.
    // If A and D of the radio buttons A to E start groups, A, B and C exclude each other, and so
    // do D and E.
    if (control.startsGroup || radioGroup_ == nullptr) {
        radioGroup_ = MakeChild<QButtonGroup>(frame_.data());
    }
    if (control.kind == ControlKind::kRadioButton) {
        // Radio buttons exclude each other within their control group only, not across the
        // whole dialog as siblings would.
        auto* radio = static_cast<QAbstractButton*>(widget);
        radio->setAutoExclusive(false);
        radioGroup_->addButton(radio);
    }
    // Comes before the test for a missing id, so that SetIcon also reaches icons that have none.
    if (control.kind == ControlKind::kIcon) {
        iconLabels_.push_back(static_cast<QLabel*>(widget));
    }
    // A control without an id stays out of controls_ and reports no clicks.
    if (control.id == kNoControlId) {
        return;
    }
    widget->setObjectName(QString::number(control.id));
    // If an id occurs twice, access by id reaches the later control; the earlier one stays in the
    // window and still reports its clicks under that id.
    controls_[control.id] = widget;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const int id = control.id;
        CDialog& owner = frame_->Owner();
        // clicked comes from the operator or from click(), not from setChecked, so CheckDlgButton
        // runs no handlers. With the frame as context, the connection ends when the frame does.
        QObject::connect(button, &QAbstractButton::clicked, frame_,
                         [&owner, id] { CDialog::Dispatch::Clicked(owner, id); });
    }
}

// exec() runs a nested event loop until the frame is hidden. The 0 for a missing frame differs
// from the OK and Cancel results, 1 and 2.
int QtDialogWindow::RunModal() { return frame_ ? frame_->exec() : 0; }

void QtDialogWindow::EndModal(int result) {
    if (frame_) {
        // Hides the frame and makes exec() return `result`.
        frame_->done(result);
    }
}

void QtDialogWindow::Show() {
    if (frame_) {
        frame_->show();
    }
}

void QtDialogWindow::Hide() {
    if (frame_) {
        frame_->hide();
    }
}

bool QtDialogWindow::IsVisible() const { return frame_ && frame_->isVisible(); }

void QtDialogWindow::BringToFront() {
    if (frame_) {
        // A hidden window cannot be raised or activated, so this also shows a dialog that was
        // hidden.
        frame_->show();
        frame_->raise();
        frame_->activateWindow();
    }
}

QWidget* QtDialogWindow::Control(int id) const {
    const auto found = controls_.find(id);
    // The pointers in controls_ belong to the frame's tree and dangle once it is gone, hence the
    // test of frame_ along with the lookup.
    return found == controls_.end() || !frame_ ? nullptr : found->second;
}

bool QtDialogWindow::IsButton(int id) const {
    return qobject_cast<QAbstractButton*>(Control(id)) != nullptr;
}

void QtDialogWindow::SetChecked(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (button == nullptr) {
        return;
    }
    // Exclusive groups refuse to uncheck their checked button directly.
    QButtonGroup* group = button->group();
    // While the group is not exclusive, checking one radio button does not uncheck the others
    // either. That is why CheckRadioButton sets each button of its range.
    const bool exclusive = group != nullptr && group->exclusive();
    if (group != nullptr) {
        group->setExclusive(false);
    }
    button->setChecked(checked);
    if (group != nullptr) {
        group->setExclusive(exclusive);
    }
}

bool QtDialogWindow::IsChecked(int id) const {
    const auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button != nullptr && button->isChecked();
}

void QtDialogWindow::LimitText(int id, int characters) {
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) {
        edit->setMaxLength(characters);
    }
}

Rect QtDialogWindow::ControlRect(int id) const {
    const QWidget* widget = Control(id);
    if (widget == nullptr) {
        return {};
    }
    const QRect r = widget->geometry();
    // QRect::right() is the last column inside, one less than Rect needs. With left 10 and width
    // 75 the result is 85, where right() would give 84.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void QtDialogWindow::SetFocusTo(int id) {
    if (QWidget* widget = Control(id)) {
        widget->setFocus();
    }
}

void QtDialogWindow::Enable(int id, bool enable) {
    if (QWidget* widget = Control(id)) {
        widget->setEnabled(enable);
    }
}

bool QtDialogWindow::IsEnabled(int id) const {
    const QWidget* widget = Control(id);
    return widget != nullptr && widget->isEnabled();
}

void QtDialogWindow::ShowControl(int id, bool show) {
    if (QWidget* widget = Control(id)) {
        widget->setVisible(show);
    }
}

// FitText ran when the control was made and is not repeated here: a new text keeps the stretch
// chosen for the template's text. Picture panes and unknown ids fall through all the casts.
void QtDialogWindow::SetText(int id, const std::string& text) {
    const QString value = QString::fromStdString(text);
    QWidget* widget = Control(id);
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

std::string QtDialogWindow::Text(int id) const {
    QWidget* widget = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text().toStdString();
    }
    return {};
}

void QtDialogWindow::SetCaption(const std::string& text) {
    if (frame_) {
        frame_->setWindowTitle(QString::fromStdString(text));
    }
}

std::string QtDialogWindow::Caption() const {
    return frame_ ? frame_->windowTitle().toStdString() : std::string();
}

void QtDialogWindow::Click(int id) {
    if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) {
        // Does nothing on a disabled button; otherwise it toggles a checkable one and emits
        // clicked, which leads to Dispatch::Clicked.
        button->click();
    }
}

void QtDialogWindow::StartTimer(int id, int milliseconds) {
    // Keeps one Qt timer per id. Without it the old Qt id would be overwritten in the map and its
    // timer could no longer be stopped by id.
    StopTimer(id);
    if (!frame_) {
        return;
    }
    // 19 ms gets the precise kind, 20 ms the coarse one, which Qt may shift by a few percent.
    const Qt::TimerType kind = milliseconds < kCoarseTimerFrom ? Qt::PreciseTimer : Qt::CoarseTimer;
    const int qtId = frame_->startTimer(milliseconds, kind);
    // startTimer returns 0 when it fails; the id is then not recorded and IsTimerRunning stays
    // false.
    if (qtId != 0) {
        frame_->Timers()[id] = qtId;
    }
}

void QtDialogWindow::StopTimer(int id) {
    if (!frame_) {
        return;
    }
    auto& timers = frame_->Timers();
    const auto found = timers.find(id);
    if (found != timers.end()) {
        frame_->killTimer(found->second);
        timers.erase(found);
    }
}

bool QtDialogWindow::IsTimerRunning(int id) const {
    return frame_ && frame_->Timers().count(id) != 0;
}

void QtDialogWindow::SetIcon(const IconResource& icon) {
    // Covers iconLabels_ too, since those labels are deleted with the frame.
    if (!frame_) {
        return;
    }
    const QPixmap picture(icon.xpm);
    frame_->setWindowIcon(QIcon(picture));
    for (QLabel* label : iconLabels_) {
        label->setPixmap(picture);
    }
}

void QtDialogWindow::AppendMenuSeparator() {
    if (frame_) {
        frame_->SystemMenu().addSeparator();
    }
}

void QtDialogWindow::AppendMenuItem(int commandId, const std::string& text) {
    if (!frame_) {
        return;
    }
    QAction* action = frame_->SystemMenu().addAction(QString::fromStdString(text));
    CDialog& owner = frame_->Owner();
    // The menu is kept between uses, so each item is connected once, here, and not each time the
    // menu pops up.
    QObject::connect(action, &QAction::triggered, frame_,
                     [&owner, commandId] { CDialog::Dispatch::SysCommand(owner, commandId); });
}

QtDialogWindow& QtWindowOf(const CDialog& dialog) {
    // The unchecked cast holds because MakeDialogWindow of this backend gives each dialog a
    // QtDialogWindow.
    return static_cast<QtDialogWindow&>(dialog.Window());
}

CDialog* DialogOf(QWidget* window) {
    // Gives null both for a null window and for a window that is not a dialog's frame.
    auto* frame = dynamic_cast<QtDialogFrame*>(window);
    return frame == nullptr ? nullptr : &frame->Owner();
}

std::unique_ptr<DialogWindow> MakeDialogWindow(CDialog& owner, const DialogTemplate& dialogTemplate,
                                               CDialog* parent) {
    // Called from CDialog's member initialisers, before clickHandlers_ and the derived class
    // exist: the window may keep the reference to `owner` but must not run its handlers yet.
    return std::make_unique<QtDialogWindow>(owner, dialogTemplate, parent);
}

// Ask once per object and delete it nowhere else, because the pending call holds a plain pointer.
void DeleteWhenIdle(CDialog* dialog) {
    // A zero timer fires once the event loop has finished the current call chain.
    QTimer::singleShot(0, qApp, [dialog] { delete dialog; });
}

}  // namespace zep3d::viewer::ui
