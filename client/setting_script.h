// SPDX-License-Identifier: LGPL-2.1-or-later
// Setting-file scripts: reading a file in 255-character lines and parsing one line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>

namespace zep3d::client {

// A line is read at most this many characters at a time, its line end included.
inline constexpr std::size_t kSettingLineMaxChars = 255;
// The most bytes a line of kSettingLineMaxChars characters can yield.
inline constexpr std::size_t kSettingLineMaxBytes = 128;

enum class SettingLineKind {
    kIgnored,  // comment, short line, or a line of blanks only
    kWait,     // pause for waitMilliseconds
    kData,     // one I2C write: bytes[0] is the slave, the rest goes on the bus
    kInvalid,  // a data line with a field that holds no hexadecimal number: nothing is sent
};

struct SettingLine {
    SettingLineKind kind = SettingLineKind::kIgnored;
    std::uint32_t waitMilliseconds = 0;
    std::array<std::uint8_t, kSettingLineMaxBytes> bytes{};
    std::size_t byteCount = 0;

    std::span<const std::uint8_t> data() const { return {bytes.data(), byteCount}; }
};

// Parses one line as the reader gives it (with its "\n" when it has one). The line is taken in
// lower case and up to its first NUL character. In this order:
// - ignored: first character '#' or ';', or fewer than 3 characters (line end included);
// - wait: "wait" or "wt" anywhere; milliseconds are the decimal number behind the first comma
//   (leading blanks allowed; no comma or no number: 0; a negative number: 0; saturates);
// - data: comma-separated hexadecimal fields (leading blanks and "0x" allowed, the number ends
//   at the first non-hex character); a value up to 0xff gives one byte, a larger one two bytes
//   (bits 15..8, then 7..0). A last field of blanks only (a trailing comma) gives no byte; any
//   other field without a number makes the line invalid; a line of blanks only is ignored.
// A line longer than kSettingLineMaxChars is invalid (the reader never gives one).
SettingLine ParseSettingLine(std::string_view line);

// ASCII lower case, the form in which a line is examined and quoted in messages.
std::string LowerCaseAscii(std::string_view text);

// Reads a setting file as the Windows C runtime's text mode does: "\r\n" becomes "\n", a
// Ctrl-Z (0x1A) ends the file, and each line comes in pieces of at most kSettingLineMaxChars
// characters, the last piece with its "\n". A UTF-8 byte-order mark at the start of the file, as
// Windows editors write, is dropped. Memory is bounded by the piece length.
class SettingFileReader {
public:
    explicit SettingFileReader(std::istream& input) : input_(input) {}

    // The next piece; false at the end of the file or on a read error.
    bool NextLine(std::string& line);

private:
    void SkipByteOrderMark();
    int RawGet();
    int RawPeek();
    int NextChar();

    std::istream& input_;
    bool started_ = false;
    bool ended_ = false;
    std::string pending_;  // bytes read ahead at the start that were not a byte-order mark
};

// "No.%d I2C Write Wrror ret=%x(%s)": slot 1..4, the controller's result, the line as read.
std::string FormatTransferWriteError(int slot, std::uint32_t result, std::string_view line);

}  // namespace zep3d::client
