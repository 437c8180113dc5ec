// SPDX-License-Identifier: LGPL-2.1-or-later
// Setting-file scripts: reading a file in 255-character lines and parsing one line.
#include "setting_script.h"

#include <climits>
#include <cstdio>
#include <optional>

namespace zep3d::client {
namespace {

// Turns the characters of a setting file into SettingLine values. SettingFileReader filters the
// stream in layers: NextLine collects from NextChar, which folds line ends and takes its bytes
// from RawGet, and RawGet empties `pending_` before it touches the stream. ParseSettingLine then
// works on one piece with no state kept between calls, sorting it into comment, wait or data; data
// fields go through ReadHexField and AppendNumber into the fixed byte array.
constexpr int kCtrlZ = 0x1A;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The blanks the C library's number readers skip.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipSpaces(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decimal number behind the first comma, read like atoi but without overflow; 0 if negative.
std::uint32_t WaitMilliseconds(std::string_view line) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return 0;
    std::string_view text = SkipSpaces(line.substr(comma + 1));
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The limit is 214748363, so the multiplication cannot overflow an int: 2147483639 is
        // still exact, while any digit after 214748364 gives INT_MAX. INT_MAX is itself above the
        // limit, so further digits leave it there.
        value = value > (INT_MAX - 9) / 10 ? INT_MAX : value * 10 + static_cast<unsigned>(c - '0');
    }
    return negative ? 0 : value;
}

// A field's number: its low 16 bits and whether it spells a value above 0xff.
struct HexNumber {
    std::uint16_t low16 = 0;
    bool wide = false;
};

std::optional<HexNumber> ReadHexField(std::string_view field) {
    field = SkipSpaces(field);
    // The prefix goes only when a hexadecimal digit follows; a bare "0x" therefore reads as the
    // digit 0, ended by the 'x'.
    if (field.size() > 2 && field[0] == '0' && field[1] == 'x' && HexDigit(field[2]) >= 0) {
        field.remove_prefix(2);
    }
    HexNumber number;
    std::size_t digits = 0;
    std::size_t significant = 0;
    for (char c : field) {
        const int digit = HexDigit(c);
        if (digit < 0) break;
        ++digits;
        // Leading zeros do not count, so "0012" stays one byte (0x12), while "123" has three
        // significant digits and becomes 0x01, 0x23.
        if (significant > 0 || digit != 0) ++significant;
        // The cast drops the higher digits: "12345" leaves 0x2345.
        number.low16 = static_cast<std::uint16_t>((number.low16 << 4) | digit);
    }
    if (digits == 0) return std::nullopt;
    number.wide = significant > 2;
    return number;
}

bool AppendByte(SettingLine& result, std::uint8_t byte) {
    if (result.byteCount == result.bytes.size()) return false;
    result.bytes[result.byteCount++] = byte;
    return true;
}

bool AppendNumber(SettingLine& result, const HexNumber& number) {
    if (number.wide && !AppendByte(result, static_cast<std::uint8_t>(number.low16 >> 8))) {
        return false;
    }
    return AppendByte(result, static_cast<std::uint8_t>(number.low16 & 0xFF));
}

SettingLine ParseDataLine(std::string_view line) {
    SettingLine result;
    result.kind = SettingLineKind::kData;
    for (;;) {
        const std::size_t comma = line.find(',');
        const bool last = comma == std::string_view::npos;
        const std::string_view field = line.substr(0, comma);
        if (const auto number = ReadHexField(field)) {
            if (!AppendNumber(result, *number)) return {SettingLineKind::kInvalid};
        } else if (!last || !SkipSpaces(field).empty()) {
            // "12,34," is accepted with two bytes, but "12,,34" is refused as a whole, since
            // dropping the gap would shift the later bytes.
            return {SettingLineKind::kInvalid};
        }
        if (last) break;
        line.remove_prefix(comma + 1);
    }
    if (result.byteCount == 0) return {SettingLineKind::kIgnored};
    return result;
}

}  // namespace

std::string LowerCaseAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

SettingLine ParseSettingLine(std::string_view line) {
    if (line.size() > kSettingLineMaxChars) return {SettingLineKind::kInvalid};
    line = line.substr(0, line.find('\0'));
    // Lowering comes before the tests below and before HexDigit, which knows only lower-case
    // letters.
    const std::string lower = LowerCaseAscii(line);
    if (lower.size() < 3 || lower.front() == '#' || lower.front() == ';') return {};
    // Tested before the data form, so a line of numbers with "wt" in trailing text is a wait and
    // sends nothing.
    if (lower.find("wait") != std::string::npos || lower.find("wt") != std::string::npos) {
        SettingLine wait;
        wait.kind = SettingLineKind::kWait;
        wait.waitMilliseconds = WaitMilliseconds(lower);
        return wait;
    }
    return ParseDataLine(lower);
}

void SettingFileReader::SkipByteOrderMark() {
    started_ = true;
    for (char expected : kUtf8ByteOrderMark) {
        const int c = input_.get();
        if (c == EOF) break;
        pending_ += static_cast<char>(c);
        // On a mismatch the bytes taken so far, this one included, stay in `pending_` and are
        // delivered as text; a file ending inside the mark keeps its bytes too.
        if (static_cast<char>(c) != expected) return;
    }
    if (pending_ == kUtf8ByteOrderMark) pending_.clear();
}

int SettingFileReader::RawGet() {
    if (pending_.empty()) return input_.get();
    // Through unsigned char, so that byte 0xFF comes out as 255 and not as EOF.
    const auto c = static_cast<unsigned char>(pending_.front());
    pending_.erase(0, 1);
    return c;
}

int SettingFileReader::RawPeek() {
    return pending_.empty() ? input_.peek() : static_cast<unsigned char>(pending_.front());
}

int SettingFileReader::NextChar() {
    // Needed after a Ctrl-Z, when the stream may still hold bytes that must not be read as lines.
    if (ended_) return EOF;
    if (!started_) SkipByteOrderMark();
    int c = RawGet();
    if (c == EOF || c == kCtrlZ) {
        ended_ = true;
        return EOF;
    }
    // Only a pair is folded; a lone '\r' is passed on. Folding here makes the pair count as one
    // character towards the piece length.
    if (c == '\r' && RawPeek() == '\n') c = RawGet();
    return c;
}

bool SettingFileReader::NextLine(std::string& line) {
    line.clear();
    while (line.size() < kSettingLineMaxChars) {
        const int c = NextChar();
        if (c == EOF) break;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    // A blank line still holds its "\n", so an empty piece can only mean the end.
    return !line.empty();
}

std::string FormatTransferWriteError(int slot, std::uint32_t result, std::string_view line) {
    // 32 bits need at most eight hexadecimal digits and the terminator, so 16 characters suffice.
    char code[16];
    std::snprintf(code, sizeof code, "%x", result);
    return "No." + std::to_string(slot) + " I2C Write Wrror ret=" + code + "(" + std::string(line) +
           ")";
}

}  // namespace zep3d::client
