// SPDX-License-Identifier: LGPL-2.1-or-later
// The keys of zepsdk.ini with their defaults, and the viewer's reads and writes of them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "settings_path.h"

namespace zep3d::settings {

inline constexpr int kBoardSlots = 4;

struct IntSetting {
    std::string_view key;
    int defaultValue;
};

struct StringSetting {
    std::string_view key;
    std::string_view defaultValue;
    int bufferSize;  // the value read is at most bufferSize - 1 characters
};

namespace keys {

inline constexpr IntSetting kMonCutX{"MON_CUTX", 0};
inline constexpr IntSetting kMonCutY{"MON_CUTY", 0};
inline constexpr IntSetting kMonCutW{"MON_CUTW", 2048};
inline constexpr IntSetting kMonCutH{"MON_CUTH", 1536};
inline constexpr std::array<IntSetting, kBoardSlots> kPictureType{
    {{"PICTURETYPE_1", 0}, {"PICTURETYPE_2", 0}, {"PICTURETYPE_3", 0}, {"PICTURETYPE_4", 0}}};
inline constexpr std::array<IntSetting, kBoardSlots> kVsNeg{
    {{"VSNEG_1", 0}, {"VSNEG_2", 0}, {"VSNEG_3", 0}, {"VSNEG_4", 0}}};
inline constexpr IntSetting kMonMode{"MONMODE", 1};
inline constexpr IntSetting kMonTimeout{"MONTIMEOUT", 0};
inline constexpr std::array<StringSetting, kBoardSlots> kMultiTransFilePath{{
    {"MULTITRANS_FILEPATH1", "", 256},
    {"MULTITRANS_FILEPATH2", "", 256},
    {"MULTITRANS_FILEPATH3", "", 256},
    {"MULTITRANS_FILEPATH4", "", 256},
}};
// Read only: present in the file only when somebody put them there.
inline constexpr IntSetting kLensStep{"LENSSTEP", 20};
inline constexpr IntSetting kLensTh{"LENSTH", 230};
inline constexpr IntSetting kBinTh{"BINTH", 180};
inline constexpr StringSetting kButton8{"BUTTON8", "Button8", 32};
inline constexpr StringSetting kButton9{"BUTTON9", "Button9", 32};
// Read each time the colour bar opens, written (0 or 1) each time it closes.
inline constexpr IntSetting kClrBarHex{"CLRBARHEX", 0};

}  // namespace keys

// Every value the main dialog reads when it opens; the defaults are those of the key table.
struct ViewerSettings {
    int monCutX = keys::kMonCutX.defaultValue;
    int monCutY = keys::kMonCutY.defaultValue;
    int monCutW = keys::kMonCutW.defaultValue;
    int monCutH = keys::kMonCutH.defaultValue;
    std::array<int, kBoardSlots> pictureType{};
    std::array<int, kBoardSlots> vsNeg{};
    int monMode = keys::kMonMode.defaultValue;
    int monTimeout = keys::kMonTimeout.defaultValue;
    std::array<std::string, kBoardSlots> transferPaths;
    int lensStep = keys::kLensStep.defaultValue;
    int lensTh = keys::kLensTh.defaultValue;
    int binTh = keys::kBinTh.defaultValue;
    std::string button8{keys::kButton8.defaultValue};
    std::string button9{keys::kButton9.defaultValue};
};

int ReadSetting(const SettingsPath& path, const IntSetting& setting);
std::string ReadSetting(const SettingsPath& path, const StringSetting& setting);
bool WriteSetting(const SettingsPath& path, const IntSetting& setting, int value);

// Reads every key of the main dialog's start (missing file, section or key: the defaults).
ViewerSettings ReadViewerSettings(const SettingsPath& path);

// Writes the keys of the main dialog's end in one atomic replacement of the file: the cut
// window, picture types, polarities, MONMODE, MONTIMEOUT and the four transfer paths. LENSSTEP,
// LENSTH, BINTH, BUTTON8 and BUTTON9 are never written. false when the file was not written.
bool WriteViewerSettings(const SettingsPath& path, const ViewerSettings& values);

}  // namespace zep3d::settings
