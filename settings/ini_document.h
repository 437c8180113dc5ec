// SPDX-License-Identifier: LGPL-2.1-or-later
// The text of a settings file as lines, with lookup and in-place update of section keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zep3d::settings {

// One key and its text value, for writing several keys in one go.
struct IniEntry {
    std::string key;
    std::string value;
};

// A settings file in the Windows profile format, kept line by line so that a rewrite changes
// only the lines of the keys written: other sections, keys, comments, blank lines, line ends and
// the encoding (UTF-8, UTF-8 with BOM, UTF-16LE with BOM) stay as the user had them.
// Any byte sequence parses; lines that are neither section headers nor key lines are kept as
// they are and never match a lookup.
class IniDocument {
public:
    static IniDocument Parse(std::string_view bytes);

    // The value of key in the first section named section (both compared without case), with
    // the blanks around it removed; nothing when the section or key is absent.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // Sets key to value in the first section named section, adding the key at the end of the
    // section, or the section at the end of the file, when missing. Refuses (false, document
    // unchanged) names and values that cannot be stored on one line and read back.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    // The file's bytes in its original encoding.
    std::string Serialize() const;

    static bool IsStorableSection(std::string_view section);
    static bool IsStorableKey(std::string_view key);
    static bool IsStorableValue(std::string_view value);

private:
    enum class Encoding { kUtf8, kUtf8Bom, kUtf16LeBom };
    struct Line {
        std::string text;    // without its line end
        std::string ending;  // "\r\n", "\n" or "" (last line without one)
    };
    struct Range {
        std::size_t header;  // index of the section header line
        std::size_t end;     // one past the section's last line
    };

    std::optional<Range> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKeyLine(const Range& range, std::string_view key) const;
    std::string NewLineEnding() const;
    void AppendSection(std::string_view section, std::string_view key, std::string_view value);

    Encoding encoding_ = Encoding::kUtf8;
    std::vector<Line> lines_;
};

}  // namespace zep3d::settings
