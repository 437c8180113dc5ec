// SPDX-License-Identifier: LGPL-2.1-or-later
// CIniFile: reads and writes keys of one section of the settings file.
#include "ini_file.h"

#include <string>
#include <utility>

#include "files/bounded_read.h"
#include "files/replace_file.h"
#include "profile_value.h"

namespace zep3d::settings {
namespace {

// The bytes the file holds now: those of path.file, or of path.seed while path.file is missing.
files::ReadResult ReadCurrent(const SettingsPath& path) {
    files::ReadResult result = files::ReadBounded(path.file, kMaxSettingsFileBytes);
    // Only a missing file falls back to the seed. One that is too large or unreadable keeps its
    // status, so that WriteValues can refuse to replace it.
    if (result.status == files::ReadStatus::kMissing && !path.seed.empty()) {
        result = files::ReadBounded(path.seed, kMaxSettingsFileBytes);
    }
    return result;
}

// Takes off spaces and tabs at the end only; a default keeps its leading blanks, unlike a value
// from the file.
std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

CIniFile::CIniFile() : CIniFile(ProcessSettingsPath()) {}

CIniFile::CIniFile(SettingsPath path, std::string section)
    : path_(std::move(path)), section_(std::move(section)) {}

// Any status but kOk gives an empty document, in which no key is found. The document holds copies
// of the lines, so the bytes read can go when this returns.
IniDocument CIniFile::Load() const {
    const files::ReadResult current = ReadCurrent(path_);
    return IniDocument::Parse(current.status == files::ReadStatus::kOk ? current.bytes : "");
}

int CIniFile::GetInt(std::string_view key, int defaultValue) const {
    // The document needs a name here because the value found is a view into its lines.
    const IniDocument doc = Load();
    const auto value = doc.Find(section_, key);
    if (!value) return defaultValue;
    // Only an empty text gives the default, also when it was a pair of quotes. "0x1F" reads as 31,
    // "12ab" as 12, and "abc" as 0 and not as the default.
    return ReadProfileInt(StripQuotes(*value)).value_or(defaultValue);
}

std::string CIniFile::GetString(std::string_view key, std::string_view defaultValue,
                                int bufferSize) const {
    // The size counts a terminator as a C buffer does, so 5 leaves room for 4 bytes. Without this
    // test a size of 0 would become -1 below and turn into a huge unsigned limit.
    if (bufferSize <= 0) return {};
    const IniDocument doc = Load();
    const auto value = doc.Find(section_, key);
    const std::string_view text = value ? StripQuotes(*value) : TrimTrailingBlanks(defaultValue);
    return std::string(CutText(text, static_cast<std::size_t>(bufferSize - 1)));
}

bool CIniFile::WriteInt(std::string_view key, int value) const {
    return WriteString(key, std::to_string(value));
}

bool CIniFile::WriteString(std::string_view key, std::string_view value) const {
    const IniEntry entry{std::string(key), std::string(value)};
    // The span refers to the local entry, which lives until the call returns.
    return WriteValues(std::span(&entry, 1));
}

bool CIniFile::WriteValues(std::span<const IniEntry> entries) const {
    const files::ReadResult current = ReadCurrent(path_);
    // A file that cannot be read is not overwritten: its content would be lost.
    if (current.status != files::ReadStatus::kOk && current.status != files::ReadStatus::kMissing) {
        return false;
    }
    IniDocument doc = IniDocument::Parse(current.bytes);
    for (const IniEntry& entry : entries) {
        // Leaving here skips the replacement, so the entries already set exist only in memory and
        // the file keeps its content.
        if (!doc.Set(section_, entry.key, entry.value)) return false;
    }
    // The target is path_.file even when the content came from the seed, so the first write
    // creates the file with the seed's lines and leaves the seed alone.
    return files::ReplaceFileWith(path_.file, doc.Serialize(), {.makeFolders = true}).Ok();
}

}  // namespace zep3d::settings
