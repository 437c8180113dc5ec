// Fuzzes the setting-file reader and line parser with any bytes, any length, any line ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "setting_script.h"

namespace {

void CheckLine(const zepsam::SettingLine& line) {
    using zepsam::SettingLineKind;
    if (line.byteCount > zepsam::kSettingLineMaxBytes) std::abort();
    if (line.kind == SettingLineKind::kData && line.byteCount == 0) std::abort();
    if (line.kind != SettingLineKind::kData && line.byteCount != 0) std::abort();
    if (line.waitMilliseconds > INT32_MAX) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream input(bytes);
    zepsam::SettingFileReader reader(input);
    std::size_t consumed = 0;
    for (std::string line; reader.NextLine(line);) {
        if (line.empty() || line.size() > zepsam::kSettingLineMaxChars) std::abort();
        consumed += line.size();
        CheckLine(zepsam::ParseSettingLine(line));
        (void)zepsam::FormatTransferWriteError(1, 0xE0000000, zepsam::LowerCaseAscii(line));
    }
    if (consumed > size) std::abort();           // CRLF only ever shrinks
    CheckLine(zepsam::ParseSettingLine(bytes));  // a caller handing over an over-long line
    return 0;
}
