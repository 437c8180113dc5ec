// SPDX-License-Identifier: LGPL-2.1-or-later
// The string table.
#include "viewer/platform/string_table.h"

#include <algorithm>

namespace zep3d::viewer::ui {

// Finds a text by scanning the entries in order, so the first of duplicate numbers wins. The
// caller gets its own copy.
std::string StringTable::Load(int id) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [id](const StringEntry& entry) { return entry.id == id; });
    return found == entries_.end() ? std::string() : std::string(found->text);
}

}  // namespace zep3d::viewer::ui
