// SPDX-License-Identifier: LGPL-2.1-or-later
// CIniFile: reads and writes keys of one section of the settings file.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ini_document.h"
#include "settings_path.h"

namespace zep3d::settings {

// The section that holds every key of the viewer.
inline constexpr std::string_view kSettingsSection = "INI_SDK";

// Settings files larger than this are not read (reads give the defaults) and not rewritten.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// A short-lived accessor: each operation reads the file anew (nothing is cached), and each write
// replaces the whole file atomically, keeping every other section, key and comment. A missing or
// unreadable file reads as empty: every key yields its default, and nothing is reported.
class CIniFile {
public:
    // The process's settings file (ProcessSettingsPath()), section "INI_SDK".
    CIniFile();
    explicit CIniFile(SettingsPath path, std::string section = std::string(kSettingsSection));

    // The key's value read as an integer the way the Windows profile reader does (see
    // ReadProfileInt); defaultValue when the key is absent or its value is empty.
    int GetInt(std::string_view key, int defaultValue) const;

    // The key's value (surrounding blanks and a matching pair of quotes removed), or the default
    // with its trailing blanks removed when the key is absent; either one cut to bufferSize - 1
    // bytes, never inside a UTF-8 character.
    std::string GetString(std::string_view key, std::string_view defaultValue,
                          int bufferSize) const;

    // Write the value as signed decimal text, or as it is. They create the file and the section
    // when missing. false when nothing was written: a key or value that cannot be stored on one
    // line (a line break, '=' in a key), a settings file too large to rewrite, or a failed write
    // (the previous file then stays as it was).
    bool WriteInt(std::string_view key, int value) const;
    bool WriteString(std::string_view key, std::string_view value) const;

    // Writes several keys in one file replacement: all of them or none.
    bool WriteValues(std::span<const IniEntry> entries) const;

    const SettingsPath& path() const { return path_; }
    const std::string& section() const { return section_; }

private:
    IniDocument Load() const;

    SettingsPath path_;
    std::string section_;
};

}  // namespace zep3d::settings
