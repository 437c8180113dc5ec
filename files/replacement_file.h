// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform's part of a replacement (private to the file library): a new file beside the
// target, written, then moved over the target with everything flushed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "files/replace_file.h"

namespace zep3d::files {

class ReplacementFile {
public:
    // Removes the new file unless it was committed.
    virtual ~ReplacementFile() = default;
    // Appends bytes; false, with WriteError set, when they could not be written.
    virtual bool Write(const std::uint8_t* bytes, std::size_t count) = 0;
    virtual std::error_code WriteError() const = 0;
    // Gives the new file the permission bits of the file it replaces, flushes it, moves it over
    // the target and flushes the folder's entry.
    virtual std::error_code Commit() = 0;
};

// Follows a symbolic link to the target, makes its folders when asked, and creates the new file
// beside it.
std::error_code OpenReplacement(const std::string& utf8Path, ReplaceOptions options,
                                std::unique_ptr<ReplacementFile>& file);

}  // namespace zep3d::files
