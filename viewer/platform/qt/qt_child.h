// SPDX-License-Identifier: LGPL-2.1-or-later
// Creates a Qt object owned by its parent: the one place where the window layer allocates.
#pragma once

#include <utility>

namespace zep3d::viewer::ui {

// Qt's parent-child tree deletes the object with its parent (or earlier, when the object is
// deleted and leaves the tree), so the pointer returned is borrowed, never freed by the caller.
template <typename Object, typename Parent, typename... Args>
Object* MakeChild(Parent* parent, Args&&... args) {
    return new Object(std::forward<Args>(args)..., parent);
}

}  // namespace zep3d::viewer::ui
