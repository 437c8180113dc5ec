// SPDX-License-Identifier: LGPL-2.1-or-later
// DLGTEMPLATEEX and DLGITEMTEMPLATEEX records written field by field.
#include "viewer/platform/win32/dialog_template_memory.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "viewer/platform/win32/wide_text.h"

namespace zep3d::viewer::ui {
namespace {

// Predefined window classes as ordinals.
constexpr std::uint16_t kButtonClass = 0x0080;
constexpr std::uint16_t kEditClass = 0x0081;
constexpr std::uint16_t kStaticClass = 0x0082;

// Collects the template as a flat run of bytes, because its 2- and 4-byte fields are mixed with
// texts of variable length, which no single struct can describe.
class TemplateWriter {
public:
    void Word(std::uint16_t value) { Append(&value, sizeof value); }
    void Dword(std::uint32_t value) { Append(&value, sizeof value); }
    // Writes the UTF-16 code units and a closing zero word; null gives just the zero word. "OK"
    // takes three words, 6 bytes, so what follows may no longer lie on a 4-byte boundary.
    void Text(const char* utf8) {
        for (wchar_t c : Utf8ToWide(utf8 == nullptr ? "" : utf8)) {
            Word(static_cast<std::uint16_t>(c));
        }
        Word(0);
    }
    void AlignToDword() {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }
    std::vector<std::uint32_t> Finish() {
        // The padding makes the byte count divisible by 4, so the division drops no tail: 42 bytes
        // become 44 and then 11 words.
        AlignToDword();
        std::vector<std::uint32_t> words(bytes_.size() / 4);
        std::memcpy(words.data(), bytes_.data(), bytes_.size());
        return words;
    }

private:
    void Append(const void* data, std::size_t size) {
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), first, first + size);
    }

    std::vector<std::uint8_t> bytes_;
};

struct ControlClass {
    std::uint16_t windowClass;
    DWORD style;
    DWORD exStyle;
};

ControlClass ClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::kLabel:
            return {kStaticClass, SS_LEFT, 0};
        case ControlKind::kGroupBox:
            return {kButtonClass, BS_GROUPBOX, 0};
        case ControlKind::kPushButton:
            return {kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, 0};
        case ControlKind::kDefaultPushButton:
            return {kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, 0};
        case ControlKind::kCheckBox:
            return {kButtonClass, BS_AUTOCHECKBOX | WS_TABSTOP, 0};
        case ControlKind::kPushLikeCheckBox:
            return {kButtonClass, BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, 0};
        case ControlKind::kRadioButton:
            // No WS_TABSTOP here: WriteControl adds it to a radio button that starts a group, so
            // Tab stops once per group and the arrow keys move inside it.
            return {kButtonClass, BS_AUTORADIOBUTTON, 0};
        case ControlKind::kEdit:
            return {kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0};
        case ControlKind::kReadOnlyEdit:
            return {kEditClass, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 0};
        case ControlKind::kPicturePane:
            // No SS_NOTIFY: the pane is transparent to the mouse, moves reach the dialog.
            return {kStaticClass, SS_LEFT, WS_EX_STATICEDGE};
        case ControlKind::kIcon:
            return {kStaticClass, SS_ICON, 0};
    }
    return {kStaticClass, SS_LEFT, 0};
}

void WriteControl(TemplateWriter& out, const ControlTemplate& control, bool first) {
    const ControlClass cls = ClassOf(control.kind);
    DWORD style = WS_CHILD | WS_VISIBLE | cls.style;
    // A group runs from one WS_GROUP control to the next. It bounds the arrow keys and the set in
    // which an automatic radio button unchecks the others, so a missing mark would merge two sets.
    if (control.startsGroup || first) {
        style |= WS_GROUP;
    }
    if (control.kind == ControlKind::kRadioButton && control.startsGroup) {
        style |= WS_TABSTOP;
    }
    // The dialog manager expects each item record on a DWORD boundary, and the text before it can
    // end off one.
    out.AlignToDword();
    out.Dword(0);  // help id
    out.Dword(cls.exStyle);
    out.Dword(style);
    out.Word(static_cast<std::uint16_t>(control.x));
    out.Word(static_cast<std::uint16_t>(control.y));
    out.Word(static_cast<std::uint16_t>(control.width));
    out.Word(static_cast<std::uint16_t>(control.height));
    out.Dword(control.id == kNoControlId ? 0xFFFFFFFFu : static_cast<std::uint32_t>(control.id));
    // 0xFFFF announces that the next word is a class ordinal and not the start of a class name.
    out.Word(0xFFFF);
    out.Word(cls.windowClass);
    // The text of an SS_ICON control would be taken as the name of an icon resource. It stays
    // empty, and Win32DialogWindow::SetIcon supplies the picture later.
    out.Text(control.kind == ControlKind::kIcon ? "" : control.text);
    out.Word(0);  // no creation data
}

}  // namespace

std::vector<std::uint32_t> BuildDialogTemplateEx(const DialogTemplate& dialogTemplate) {
    TemplateWriter out;
    out.Word(1);       // dlgVer
    out.Word(0xFFFF);  // signature: extended template
    out.Dword(0);      // help id
    out.Dword(0);      // extended style
    // DS_SETFONT tells the dialog manager that point size, weight, character set and face name
    // follow the caption, so the flag and those fields below belong together.
    out.Dword(DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU |
              WS_MINIMIZEBOX);
    out.Word(static_cast<std::uint16_t>(dialogTemplate.controls.size()));
    out.Word(0);
    out.Word(0);
    out.Word(static_cast<std::uint16_t>(dialogTemplate.width));
    out.Word(static_cast<std::uint16_t>(dialogTemplate.height));
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(dialogTemplate.caption);
    out.Word(static_cast<std::uint16_t>(dialogTemplate.fontPointSize));
    out.Word(FW_NORMAL);
    // DEFAULT_CHARSET is 1, so the word is 0x0100 and lies in memory as the bytes 0 and 1.
    out.Word(DEFAULT_CHARSET << 8);  // italic 0, then the character set
    out.Text(dialogTemplate.fontFamily);
    bool first = true;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        WriteControl(out, control, first);
        first = false;
    }
    return out.Finish();
}

}  // namespace zep3d::viewer::ui
