// SPDX-License-Identifier: LGPL-2.1-or-later
// Dialog templates: controls by id, kind, text, position and size in dialog units.
#pragma once

#include <span>

namespace zep3d::viewer::ui {

// Controls without an id (labels, group boxes).
inline constexpr int kNoControlId = -1;

enum class ControlKind {
    kLabel,
    kGroupBox,
    kPushButton,
    kDefaultPushButton,  // pressed by the Enter key
    kCheckBox,
    kPushLikeCheckBox,  // a check box drawn as a button that stays pressed while checked
    kRadioButton,
    kEdit,          // scrolls horizontally, no length limit
    kReadOnlyEdit,  // with a border
    kPicturePane,   // a plain static with a thin sunken border; mouse input passes through
    kIcon,          // shows the dialog's icon
};

// Position and size are dialog units of the template's font: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its height.
struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x;
    int y;
    int width;
    int height;
    // Starts a new control group: the radio buttons from here to the next control that starts
    // one exclude each other, and only each other.
    bool startsGroup = false;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width;
    int height;
    const char* fontFamily;
    int fontPointSize;
    std::span<const ControlTemplate> controls;
};

}  // namespace zep3d::viewer::ui

namespace zep3d::viewer::ui {

// An icon of the program: its resource number (the Windows build's resources hold it) and the
// same picture as XPM text (for window systems without resources).
struct IconResource {
    int id;
    const char* const* xpm;
};

}  // namespace zep3d::viewer::ui
