// SPDX-License-Identifier: LGPL-2.1-or-later
// The keys of zepsdk.ini with their defaults, and the viewer's reads and writes of them.
#include "settings_keys.h"

#include <vector>

#include "ini_file.h"

namespace zep3d::settings {
namespace {

// Moves settings between the file and typed values, taking key, default and buffer size from the
// key table. The single-setting functions build a CIniFile for one call each. The viewer's pair
// handle a whole ViewerSettings: reading makes every lookup through one CIniFile, while writing
// first gathers entries in memory, numbers turned to text by AddInt, and then passes them on in
// one call.
void AddInt(std::vector<IniEntry>& entries, const IntSetting& setting, int value) {
    entries.push_back({std::string(setting.key), std::to_string(value)});
}

}  // namespace

int ReadSetting(const SettingsPath& path, const IntSetting& setting) {
    return CIniFile(path).GetInt(setting.key, setting.defaultValue);
}

// The table's bufferSize counts one place more than the text may use: 32 for BUTTON8 allows at
// most 31 characters.
std::string ReadSetting(const SettingsPath& path, const StringSetting& setting) {
    return CIniFile(path).GetString(setting.key, setting.defaultValue, setting.bufferSize);
}

// CLRBARHEX is in neither of the viewer's bulk functions, so it has to go through the
// single-setting functions.
bool WriteSetting(const SettingsPath& path, const IntSetting& setting, int value) {
    return CIniFile(path).WriteInt(setting.key, value);
}

ViewerSettings ReadViewerSettings(const SettingsPath& path) {
    using namespace keys;
    const CIniFile ini(path);
    auto get = [&](const IntSetting& s) { return ini.GetInt(s.key, s.defaultValue); };
    auto getText = [&](const StringSetting& s) {
        return ini.GetString(s.key, s.defaultValue, s.bufferSize);
    };
    // The members start at their defaults and are then overwritten one by one. A member added to
    // the struct but not read here would silently keep its default.
    ViewerSettings values;
    values.monCutX = get(kMonCutX);
    values.monCutY = get(kMonCutY);
    values.monCutW = get(kMonCutW);
    values.monCutH = get(kMonCutH);
    for (int slot = 0; slot < kBoardSlots; ++slot)
        values.pictureType[slot] = get(kPictureType[slot]);
    for (int slot = 0; slot < kBoardSlots; ++slot) values.vsNeg[slot] = get(kVsNeg[slot]);
    values.monMode = get(kMonMode);
    values.monTimeout = get(kMonTimeout);
    for (int slot = 0; slot < kBoardSlots; ++slot) {
        values.transferPaths[slot] = getText(kMultiTransFilePath[slot]);
    }
    values.lensStep = get(kLensStep);
    values.lensTh = get(kLensTh);
    values.binTh = get(kBinTh);
    values.button8 = getText(kButton8);
    values.button9 = getText(kButton9);
    return values;
}

bool WriteViewerSettings(const SettingsPath& path, const ViewerSettings& values) {
    using namespace keys;
    std::vector<IniEntry> entries;
    AddInt(entries, kMonCutX, values.monCutX);
    AddInt(entries, kMonCutY, values.monCutY);
    AddInt(entries, kMonCutW, values.monCutW);
    AddInt(entries, kMonCutH, values.monCutH);
    for (int slot = 0; slot < kBoardSlots; ++slot) {
        AddInt(entries, kPictureType[slot], values.pictureType[slot]);
    }
    for (int slot = 0; slot < kBoardSlots; ++slot)
        AddInt(entries, kVsNeg[slot], values.vsNeg[slot]);
    AddInt(entries, kMonMode, values.monMode);
    AddInt(entries, kMonTimeout, values.monTimeout);
    for (int slot = 0; slot < kBoardSlots; ++slot) {
        entries.push_back({std::string(kMultiTransFilePath[slot].key), values.transferPaths[slot]});
    }
    // Nothing touches the file before this call, so the entries gathered above are stored together
    // or reported as not written.
    return CIniFile(path).WriteValues(entries);
}

}  // namespace zep3d::settings
