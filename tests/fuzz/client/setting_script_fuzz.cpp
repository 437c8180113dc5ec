// SPDX-License-Identifier: LGPL-2.1-or-later
// Fuzzes the setting-file reader and line parser with any bytes, any length, any line ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "client/setting_script.h"

namespace {

void CheckLine(const zep3d::client::SettingLine& line) {
    using zep3d::client::SettingLineKind;
    if (line.byteCount > zep3d::client::kSettingLineMaxBytes) std::abort();
    if (line.kind == SettingLineKind::kData && line.byteCount == 0) std::abort();
    if (line.kind != SettingLineKind::kData && line.byteCount != 0) std::abort();
    if (line.waitMilliseconds > INT32_MAX) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream input(bytes);
    zep3d::client::SettingFileReader reader(input);
    std::size_t consumed = 0;
    for (std::string line; reader.NextLine(line);) {
        if (line.empty() || line.size() > zep3d::client::kSettingLineMaxChars) std::abort();
        consumed += line.size();
        CheckLine(zep3d::client::ParseSettingLine(line));
        (void)zep3d::client::FormatTransferWriteError(1, 0xE0000000,
                                                      zep3d::client::LowerCaseAscii(line));
    }
    if (consumed > size) std::abort();                  // CRLF only ever shrinks
    CheckLine(zep3d::client::ParseSettingLine(bytes));  // a caller handing over an over-long line
    return 0;
}
