// SPDX-License-Identifier: LGPL-2.1-or-later
// Text rules of the settings file's values: blanks, quotes, case, cutting and integer reading.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zep3d::settings {

// Characters a profile reader drops around section names, keys and values.
std::string_view TrimBlanks(std::string_view text);

// A value enclosed in a matching pair of single or double quotes loses that pair.
std::string_view StripQuotes(std::string_view value);

// ASCII case-insensitive comparison, as section and key names are compared.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The first maxBytes bytes of text, backed off so that no UTF-8 sequence is split.
std::string_view CutText(std::string_view text, std::size_t maxBytes);

// How many characters of a value the integer reader looks at (its read buffer holds 30).
inline constexpr std::size_t kProfileIntChars = 29;

// Reads an integer value as the Windows profile reader does: an empty value yields nothing (the
// caller's default applies); otherwise leading control characters and blanks are skipped, one
// sign is taken, a lower-case "0x", "0o" or "0b" selects base 16, 8 or 2 (else base 10), and
// digits are read up to the first character that is not one, wrapping modulo 2^32. A value
// without any digit reads as 0.
std::optional<int> ReadProfileInt(std::string_view value);

}  // namespace zep3d::settings
