// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a file beside its target under a temporary name and renaming it over the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zep3d::picture {

// Appends bytes to the file being written; false when they could not be written.
using ByteWriter = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// Creates a temporary file beside `utf8Path` (a symbolic link is followed, so the file it names
// is replaced and the link stays), has `produce` write the whole content through the writer it
// is given, flushes the file and renames it over the target. When `produce` returns false, a
// write fails or the rename fails, the temporary file is removed and an existing target stays as
// it was. Returns true when the new file is in place.
bool WriteByReplacing(const std::string& utf8Path,
                 const std::function<bool(const ByteWriter&)>& produce);

}  // namespace zep3d::picture
