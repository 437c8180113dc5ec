// SPDX-License-Identifier: LGPL-2.1-or-later
// Text forms of register values: the typed hexadecimal fields, and the information panel's
// version, PLL and board version figures.
#include "register_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace zep3d::client {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Sized from the formatted length, so a text is never cut nor read past its buffer.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

std::optional<std::uint32_t> ParseHexField(std::string_view field) {
    // Refused rather than cut, so a value never comes from part of what was typed.
    if (field.empty() || field.size() > kHexFieldMaxChars) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : field) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::string FormatRegisterValue(std::uint8_t value) { return Format("%02X", value); }

double VersionNumber(std::uint32_t word) {
    char hex[16] = {};
    std::to_chars(hex, hex + sizeof hex - 1, word, 16);
    // The longest decimal number at the front, exponent included (0x1e5 is 1e5): strtod, as atof,
    // also for an exponent beyond range, which gives infinity. Hexadecimal digits never spell a
    // sign, a point, "inf", "nan" or a "0x" prefix, so nothing else of strtod's syntax applies.
    return std::strtod(hex, nullptr) / 100;
}

std::string FormatVersion(std::uint32_t word) {
    // to_chars rather than "%.2f": the point stays a point whatever locale the program runs in
    // (the toolkit takes the user's locale, in which printf may write "1,02").
    char text[512];  // the largest finite double has 309 digits before the point
    const auto written =
        std::to_chars(text, text + sizeof text, VersionNumber(word), std::chars_format::fixed, 2);
    if (written.ec != std::errc()) return {};
    return std::string(text, written.ptr);
}

std::int32_t PllValue(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    const std::uint32_t bits = static_cast<std::uint32_t>(b4) << 24 |
                               static_cast<std::uint32_t>(b3) << 16 |
                               static_cast<std::uint32_t>(b2) << 8 | b1;
    return static_cast<std::int32_t>(bits);
}

std::string FormatPll(std::int32_t value) { return Format("%06d", value); }

std::string FormatBoardVersion(std::uint8_t b0) { return Format("%02d", b0); }

}  // namespace zep3d::client
