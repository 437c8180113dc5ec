// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversion between UTF-16LE (Windows "Unicode" text files) and UTF-8.
#include "text_encoding.h"

#include <cstddef>
#include <cstdint>

namespace zep3d::settings {
namespace {

// Converts whole strings one code point at a time. Utf16LeToUtf8 joins surrogate pairs and hands
// each code point to AppendUtf8; Utf8ToUtf16Le takes them from DecodeUtf8 and hands them to
// AppendUtf16Le. Malformed input never stops a conversion: this character takes its place and
// decoding goes on.
constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is no surrogate; the caller replaces those first.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUnit(std::string& out, char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

void AppendUtf16Le(std::string& out, char32_t cp) {
    if (cp < 0x10000) {
        AppendUnit(out, cp);
        return;
    }
    // U+1F600 leaves 0xF600 here: the upper ten bits give D83D and the lower ten DE00.
    cp -= 0x10000;
    AppendUnit(out, 0xD800 | (cp >> 10));
    AppendUnit(out, 0xDC00 | (cp & 0x3FF));
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[i]; advances i; invalid input yields U+FFFD for one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    // i must be below text.size(). The cast matters where char is signed, as bytes from 0x80 up
    // would otherwise turn negative and miss the range tests.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++i;
        return kReplacement;
    }
    // Only the lead byte is used up, so a text ending in E2 82 yields two replacements, one for
    // each byte.
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if ((byte & 0xC0) != 0x80) {
            // The byte that broke the sequence is decoded afresh: C3 41 gives U+FFFD and then "A".
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte & 0x3F);
    }
    // Indexed by sequence length, this rejects overlong forms: C0 80 decodes to 0, below the 0x80
    // that two bytes must reach.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

}  // namespace

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t unit = unitAt(k);
        // The bound is tested before the next unit is read. D83D DE00 joins to 0x1F600, and the
        // extra ++k skips the low half.
        if (IsHighSurrogate(unit) && k + 1 < units && IsLowSurrogate(unitAt(k + 1))) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(k + 1) - 0xDC00));
            ++k;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // k moves on by one only, so the unit after a lone surrogate is still judged by
            // itself.
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
    return out;
}

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    // Two output bytes per input byte is the upper limit: ASCII and invalid bytes reach it, longer
    // sequences need less.
    out.reserve(text.size() * 2);
    // DecodeUtf8 moves i forward by at least one byte on every path, which is what ends this loop.
    for (std::size_t i = 0; i < text.size();) AppendUtf16Le(out, DecodeUtf8(text, i));
    return out;
}

}  // namespace zep3d::settings
