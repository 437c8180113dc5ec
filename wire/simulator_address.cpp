// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator's address and key as text.
#include "wire/simulator_address.h"

namespace zep3d::wire {
namespace {

// A decimal number of at most `maxDigits` digits up to `limit`, taken from the front of `text`.
std::optional<uint32_t> TakeNumber(std::string_view& text, size_t maxDigits, uint32_t limit) {
    // The caller's view is shortened only on success; a failure leaves it as it was.
    size_t digits = 0;
    uint32_t value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        // Stopping at maxDigits keeps value from overflowing: the callers allow at most 5 digits,
        // so 99999 is the peak before the limit test.
        if (++digits > maxDigits) return std::nullopt;
        value = value * 10 + uint32_t(text[digits - 1] - '0');
    }
    if (digits == 0 || value > limit) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Trimmed(std::string_view text) {
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    // Without this, text of white space only would pass npos to substr, which throws.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

std::optional<SimulatorAddress> ParseSimulatorAddress(std::string_view text) {
    SimulatorAddress address;
    if (text.substr(0, 10) == "localhost:") {
        address.ipv4 = 0x7F000001;
        // Drops 9 of the 10 matched characters, so the colon stays for the check both branches
        // share.
        text.remove_prefix(9);
    } else {
        for (int part = 0; part < 4; ++part) {
            auto value = TakeNumber(text, 3, 255);
            // The last part must stop at ':', which is left in place for the check after the loop.
            if (!value || text.empty() || text[0] != (part < 3 ? '.' : ':')) return std::nullopt;
            if (part < 3) text.remove_prefix(1);
            address.ipv4 = address.ipv4 << 8 | *value;
        }
    }
    if (text.empty() || text[0] != ':') return std::nullopt;
    text.remove_prefix(1);
    auto port = TakeNumber(text, 5, 65535);
    if (!port || !text.empty() || (address.ipv4 >> 24) != 127) return std::nullopt;
    address.port = uint16_t(*port);
    return address;
}

std::string FormatSimulatorAddress(const SimulatorAddress& address) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((address.ipv4 >> shift) & 0xFF);
        // The last byte has shift 0, so it gets the colon before the port.
        text += shift ? '.' : ':';
    }
    return text + std::to_string(address.port);
}

std::optional<SimulatorKey> ParseSimulatorKey(std::string_view text) {
    text = Trimmed(text);
    SimulatorKey key;
    // The exact length, 32 digits for 16 bytes, keeps the indexes below in range.
    if (text.size() != key.size() * 2) return std::nullopt;
    for (size_t i = 0; i < key.size(); ++i) {
        int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "7f" gives 7 << 4 | 15 = 127.
        key[i] = uint8_t(high << 4 | low);
    }
    return key;
}

std::string FormatSimulatorKey(const SimulatorKey& key) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : key) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    // ParseSimulatorKey trims this newline, so the text reads back to the same key.
    return text + "\n";
}

}  // namespace zep3d::wire
