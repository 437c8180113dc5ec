// SPDX-License-Identifier: LGPL-2.1-or-later
// The text of a settings file as lines, with lookup and in-place update of section keys.
#include "ini_document.h"

#include "profile_value.h"
#include "text_encoding.h"

namespace zep3d::settings {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// The section name of a header line ("[ name ]", text behind the last ']' ignored), if it is one.
std::optional<std::string_view> HeaderName(std::string_view text) {
    // "[ Main ] x" gives "Main", and "[a]b]" gives "a]b" because the last bracket counts. "[]"
    // gives an empty name, which is still a header and so ends the section before it.
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    const std::size_t close = trimmed.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(trimmed.substr(1, close - 1));
}

// Key and value of a "key = value" line; comments (';' first) and other lines are no key lines.
struct KeyLine {
    // Both members are views into the parsed line and hold only until that line's text changes.
    std::string_view key;
    std::string_view value;
};
std::optional<KeyLine> ParseKeyLine(std::string_view text) {
    const std::string_view trimmed = TrimBlanks(text);
    // The header test comes before the search for '=', so "[a=b]" is a section header and not a
    // key line.
    if (trimmed.empty() || trimmed.front() == ';' || HeaderName(trimmed)) return std::nullopt;
    // The first '=' splits the line: "path = a=b" gives the key "path" and the value "a=b".
    // "path=" is a key line with an empty value, which differs from an absent key.
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = TrimBlanks(trimmed.substr(0, equals));
    if (key.empty()) return std::nullopt;
    return KeyLine{key, TrimBlanks(trimmed.substr(equals + 1))};
}

bool HasLineBreakOrNul(std::string_view text) {
    // The length is given because a view built from the bare literal would stop at the NUL and not
    // search for it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// The byte order mark decides the encoding, which is remembered for Serialize, and is taken off
// the text. From here on lines are handled as UTF-8.
IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    std::string decoded;
    if (bytes.starts_with(kUtf8Bom)) {
        doc.encoding_ = Encoding::kUtf8Bom;
        bytes.remove_prefix(kUtf8Bom.size());
    } else if (bytes.starts_with(kUtf16LeBom)) {
        doc.encoding_ = Encoding::kUtf16LeBom;
        decoded = Utf16LeToUtf8(bytes.substr(kUtf16LeBom.size()));
        // The view now points into decoded, which therefore has to live until the loop below has
        // copied the last line.
        bytes = decoded;
    }
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        // Without a newline substr takes the whole rest. "a=1\r\nb=2" becomes the lines "a=1" with
        // ending "\r\n" and "b=2" with an empty ending; a newline at the very end adds no further
        // empty line.
        std::string_view text = bytes.substr(0, newline);
        Line line;
        if (newline == std::string_view::npos) {
            bytes = {};
        } else {
            bytes.remove_prefix(newline + 1);
            line.ending = "\n";
            // Only a '\r' right before the '\n' belongs to the line end; one elsewhere stays in
            // the text and is written back with it.
            if (text.ends_with('\r')) {
                text.remove_suffix(1);
                line.ending = "\r\n";
            }
        }
        line.text = text;
        doc.lines_.push_back(std::move(line));
    }
    return doc;
}

// The range runs to the next header of any name or to the end of the file. For the lines "[a]",
// "x=1", "" and "[b]", section a has header 0 and end 3, so the blank line belongs to it. A later
// section of the same name is not reached.
std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = HeaderName(lines_[i].text);
        if (!name || !EqualsIgnoreCase(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !HeaderName(lines_[end].text)) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

// The first match wins, so a repeated key further down is neither read nor updated.
std::optional<std::size_t> IniDocument::FindKeyLine(const Range& range,
                                                    std::string_view key) const {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const auto line = ParseKeyLine(lines_[i].text);
        if (line && EqualsIgnoreCase(line->key, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string_view> IniDocument::Find(std::string_view section,
                                                  std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    const auto index = FindKeyLine(*range, key);
    if (!index) return std::nullopt;
    // The line was chosen because it parses, so the second parse has a value. The view returned
    // points into lines_ and must not be used after a Set or after the document is gone.
    return ParseKeyLine(lines_[*index].text)->value;
}

bool IniDocument::IsStorableSection(std::string_view section) {
    // Blanks at the ends are refused because HeaderName trims them, and the stored name would no
    // longer match the one asked for.
    return !section.empty() && TrimBlanks(section) == section && !HasLineBreakOrNul(section) &&
           section.find(']') == std::string_view::npos;
}

bool IniDocument::IsStorableKey(std::string_view key) {
    // Each refused form would read back as something else: '=' would split the key early, a
    // leading ';' would make a comment, and a leading '[' could make a header.
    return !key.empty() && TrimBlanks(key) == key && !HasLineBreakOrNul(key) &&
           key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';';
}

bool IniDocument::IsStorableValue(std::string_view value) { return !HasLineBreakOrNul(value); }

// Added lines follow the first line that has an ending, so a "\r\n" file stays one; a document
// without any line end gets "\n".
std::string IniDocument::NewLineEnding() const {
    for (const Line& line : lines_) {
        if (!line.ending.empty()) return line.ending;
    }
    return "\n";
}

void IniDocument::AppendSection(std::string_view section, std::string_view key,
                                std::string_view value) {
    const std::string ending = NewLineEnding();
    if (!lines_.empty()) {
        // Without this a last line that lacks its line end would run together with the text
        // appended after it.
        if (lines_.back().ending.empty()) lines_.back().ending = ending;
        // Parts the sections by a blank line unless there is one already. Adding y=2 in section b
        // to "[a]\nx=1" gives "[a]\nx=1\n\n[b]\ny=2\n".
        if (!TrimBlanks(lines_.back().text).empty()) lines_.push_back({"", ending});
    }
    lines_.push_back({"[" + std::string(section) + "]", ending});
    lines_.push_back({std::string(key) + "=" + std::string(value), ending});
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Tested before anything is touched, so a refusal leaves the document unchanged.
    if (!IsStorableSection(section) || !IsStorableKey(key) || !IsStorableValue(value)) {
        return false;
    }
    const auto range = FindSection(section);
    if (!range) {
        AppendSection(section, key, value);
        return true;
    }
    if (const auto index = FindKeyLine(*range, key)) {
        Line& line = lines_[*index];
        // The key keeps the file's spelling while the blanks around it and the old value go:
        // setting "width" to 7 on "Width = 5" gives "Width=7". The new text is complete before it
        // is assigned, as the key is a view into the old one.
        line.text = std::string(ParseKeyLine(line.text)->key) + "=" + std::string(value);
        return true;
    }
    // A new key goes behind the section's last non-blank line, before blank lines that part it
    // from the next section.
    std::size_t insertAt = range->end;
    // The lower bound keeps the new line behind the header even when the section holds only blank
    // lines. For "[a]", "x=1", "" and "[b]" the position moves from 3 to 2.
    while (insertAt > range->header + 1 && TrimBlanks(lines_[insertAt - 1].text).empty()) {
        --insertAt;
    }
    const std::string ending = NewLineEnding();
    // insertAt is at least 1, since the section's header lies before it. The line above may be the
    // file's last one without a line end, which it needs now.
    if (lines_[insertAt - 1].ending.empty()) lines_[insertAt - 1].ending = ending;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  Line{std::string(key) + "=" + std::string(value), ending});
    return true;
}

std::string IniDocument::Serialize() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.ending;
    }
    // The text is UTF-8 in memory, so the mark that Parse took off is put back and UTF-16 text is
    // converted again.
    switch (encoding_) {
        case Encoding::kUtf8Bom:
            return std::string(kUtf8Bom) + text;
        case Encoding::kUtf16LeBom:
            return std::string(kUtf16LeBom) + Utf8ToUtf16Le(text);
        case Encoding::kUtf8:
            break;
    }
    return text;
}

}  // namespace zep3d::settings
