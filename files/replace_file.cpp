// SPDX-License-Identifier: LGPL-2.1-or-later
// Replacement with content at hand (the replacement itself is per platform).
#include "files/replace_file.h"

namespace zep3d::files {

ReplaceResult ReplaceFileWith(const std::string& utf8Path, std::span<const std::uint8_t> bytes,
                              ReplaceOptions options) {
    return ReplaceFileThrough(
        utf8Path, [bytes](const ByteWriter& write) { return write(bytes.data(), bytes.size()); },
        options);
}

ReplaceResult ReplaceFileWith(const std::string& utf8Path, std::string_view text,
                              ReplaceOptions options) {
    return ReplaceFileWith(
        utf8Path,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size()),
        options);
}

}  // namespace zep3d::files
