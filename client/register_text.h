// SPDX-License-Identifier: LGPL-2.1-or-later
// Text forms of register values: the typed hexadecimal fields, and the information panel's
// version, PLL and board version figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zep3d::client {

// The longest text a typed hexadecimal field may hold.
inline constexpr std::size_t kHexFieldMaxChars = 255;

// A typed hexadecimal field: not empty, at most kHexFieldMaxChars characters, and only digits
// and letters a-f in either case (no sign, no "0x", no blanks). Its value is the number it
// spells, modulo 2^32 (so the low bits are those of the digits typed, whatever their count);
// nothing when the field is invalid.
std::optional<std::uint32_t> ParseHexField(std::string_view field);

// A register value as shown in the Value box: two upper-case hexadecimal digits ("0A").
std::string FormatRegisterValue(std::uint8_t value);

// The version rule: the word's lower-case hexadecimal digits read as a decimal number (reading
// stops where a decimal number ends), divided by 100: 0x0102 is 1.02, 0x001A is 0.01.
double VersionNumber(std::uint32_t word);
// The version with two decimals ("1.02").
std::string FormatVersion(std::uint32_t word);

// The PLL value: bytes 1 to 4 of the board information block as a little-endian signed number.
std::int32_t PllValue(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4);
// At least six digits, zero-filled ("%06d").
std::string FormatPll(std::int32_t value);
// The board version byte with at least two digits ("%02d").
std::string FormatBoardVersion(std::uint8_t b0);

}  // namespace zep3d::client
