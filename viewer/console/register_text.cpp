// Text forms of register values: the typed hexadecimal fields, and the information panel's
// version, PLL and board version figures.
#include "register_text.h"

#include <charconv>
#include <cstdio>

namespace zepsam {
namespace {

// Converts between typed or register data and the short texts shown for it. ParseHexField goes
// from text to number, one HexDigit at a time; the other functions turn register bytes or words
// into display text through Format. VersionNumber and PllValue do the numeric step apart from the
// formatting.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, args...);
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace

// Takes bare digits only, so a sign, a blank or an "0x" prefix rejects the whole field. "1f" gives
// 31.
std::optional<std::uint32_t> ParseHexField(std::string_view field) {
    if (field.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : field) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        // Beyond eight digits the oldest ones are shifted out: "123456789" gives 0x23456789.
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::string FormatRegisterValue(std::uint8_t value) { return Format("%02X", value); }

// The word's hexadecimal digits are read as a decimal number of hundredths: 0x123 becomes "123",
// then 1.23. Reading stops at a letter that cannot continue a number, and a leading letter gives
// 0.
double VersionNumber(std::uint32_t word) {
    char hex[16];
    const auto written = std::to_chars(hex, hex + sizeof hex, word, 16);
    double number = 0;
    // Parses the longest decimal number at the front, exponent included, as atof does.
    const auto parsed = std::from_chars(hex, written.ptr, number, std::chars_format::general);
    if (parsed.ec != std::errc()) return 0;
    return number / 100;
}

std::string FormatVersion(std::uint32_t word) { return Format("%.2f", VersionNumber(word)); }

// b1 is the lowest byte: 1, 2, 0, 0 gives 0x0201, or 513. Widening before the shift keeps b4's top
// bit out of signed overflow.
std::int32_t PllValue(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    const std::uint32_t bits = static_cast<std::uint32_t>(b4) << 24 |
                               static_cast<std::uint32_t>(b3) << 16 |
                               static_cast<std::uint32_t>(b2) << 8 | b1;
    return static_cast<std::int32_t>(bits);
}

std::string FormatPll(std::int32_t value) { return Format("%06d", value); }

std::string FormatBoardVersion(std::uint8_t b0) { return Format("%02d", b0); }

}  // namespace zepsam
