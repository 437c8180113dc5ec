// SPDX-License-Identifier: LGPL-2.1-or-later
// The string table: texts of the program loaded by number.
#pragma once

#include <span>
#include <string>

namespace zep3d::viewer::ui {

struct StringEntry {
    int id;
    const char* text;
};

class StringTable {
public:
    explicit StringTable(std::span<const StringEntry> entries) : entries_(entries) {}

    // The text of `id`; empty for a number the table does not hold.
    std::string Load(int id) const;

private:
    std::span<const StringEntry> entries_;
};

}  // namespace zep3d::viewer::ui
