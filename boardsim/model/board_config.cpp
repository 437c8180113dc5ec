// SPDX-License-Identifier: LGPL-2.1-or-later
// Parser of the board description given on the simulator's command line.
#include "boardsim/model/board_config.h"

#include <charconv>
#include <functional>
#include <map>

namespace zep3d::boardsim {
namespace {

// Turns a comma-separated list of key=value items into a BoardConfig, starting from the struct's
// defaults. ParseBoardSpec cuts off one item at a time and looks its key up in the Setters table;
// the setter found there checks the value with the small parsers or against fixed words, and
// writes the field only when the value is good. The first bad item ends the parse with an error
// text and no config. Calls share nothing but the table, which is filled once and then only read.
std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t min, uint32_t max) {
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned target from_chars takes no sign, space or prefix, and it reports empty text
    // and overflow through ec. It stops without an error at the first non-digit, so the check on
    // end is what refuses "12a".
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// "WxH" with both sides in [min, max].
bool ParseSize(std::string_view text, uint32_t min, uint32_t max, uint32_t& w, uint32_t& h) {
    // The first x splits the text: "640x480x2" leaves "480x2" as the height, which ParseNumber
    // refuses.
    size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto width = ParseNumber(text.substr(0, x), min, max);
    auto height = ParseNumber(text.substr(x + 1), min, max);
    if (!width || !height) return false;
    // Both sides are known to be good before either is written, so a refused size leaves the
    // caller's fields as they were.
    w = *width;
    h = *height;
    return true;
}

// A decimal frame rate with at most two fraction digits, 0.01 to 1000.
std::optional<uint32_t> ParseFps(std::string_view text) {
    size_t dot = text.find('.');
    // Without a dot, find gives npos and this takes the whole text.
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    // Refuses ".5", "5." and "29.970"; whether the parts are digits is checked below.
    if (whole.empty() || fraction.size() > 2 || (dot != std::string_view::npos && fraction.empty()))
        return std::nullopt;
    auto units = ParseNumber(whole, 0, 1000);
    std::optional<uint32_t> cents = uint32_t(0);
    if (!fraction.empty()) cents = ParseNumber(fraction, 0, 99);
    if (!units || !cents) return std::nullopt;
    // The result is in hundredths. A single fraction digit counts tenths: "29.5" gives 2900 + 5 *
    // 10 = 2950, while "29.97" gives 2900 + 97 = 2997.
    uint32_t value = *units * 100 + (fraction.size() == 1 ? *cents * 10 : *cents);
    // Each part can be in range while the sum is not: "1000.01" gives 100001 and "0.00" gives 0.
    if (value == 0 || value > 100000) return std::nullopt;
    return value;
}

using Setter = std::function<bool(BoardConfig&, std::string_view)>;

// The same map is returned on every call, which lets ParseBoardSpec compare an iterator from one
// call with the end() of another. std::less<> allows the lookup by string_view without building a
// std::string. A setter returns false for a bad value.
const std::map<std::string, Setter, std::less<>>& Setters() {
    static const std::map<std::string, Setter, std::less<>> table = {
        {"number",
         [](BoardConfig& c, std::string_view v) {
             auto n = ParseNumber(v, 0, 65535);
             // The comma operator makes the result true after the assignment; testing the assigned
             // value itself would refuse board number 0.
             return n && (c.number = *n, true);
         }},
        {"class",
         [](BoardConfig& c, std::string_view v) {
             if (v == "primary")
                 c.interfaceClass = wire::driver::InterfaceClass::kPrimary;
             else if (v == "single-pair")
                 c.interfaceClass = wire::driver::InterfaceClass::kSinglePair;
             else
                 return false;
             return true;
         }},
        {"size",
         [](BoardConfig& c, std::string_view v) {
             return ParseSize(v, 2, kMaxPictureSide, c.width, c.height);
         }},
        {"fps",
         [](BoardConfig& c, std::string_view v) {
             auto f = ParseFps(v);
             return f && (c.fpsCentis = *f, true);
         }},
        {"layout",
         [](BoardConfig& c, std::string_view v) {
             if (v == "uyvy")
                 c.layout = PixelLayout::kUyvy;
             else if (v == "yuy2")
                 c.layout = PixelLayout::kYuy2;
             else
                 return false;
             return true;
         }},
        {"picture",
         [](BoardConfig& c, std::string_view v) {
             if (v == "bars")
                 c.picture = PictureKind::kColourBars;
             else if (v == "offsets")
                 c.picture = PictureKind::kOffsets;
             else
                 return false;
             return true;
         }},
        {"maxpacket",
         [](BoardConfig& c, std::string_view v) {
             auto n = ParseNumber(v, 8, 1024);
             // 512 & 511 is 0, while 768 & 767 leaves 512 and is refused. Zero would pass this
             // test, but the lower limit of 8 has already excluded it.
             if (!n || (*n & (*n - 1)) != 0) return false;  // a power of two
             c.maxPacket = uint16_t(*n);
             return true;
         }},
        {"maxtransfer",
         [](BoardConfig& c, std::string_view v) {
             auto n = ParseNumber(v, 64, 64u << 20);
             // Up to 64 MiB in steps of 64 bytes: 1024 passes, 1000 leaves a remainder of 40 and
             // is refused.
             return n && *n % 64 == 0 && (c.maxTransfer = *n, true);
         }},
        {"cmdtransfer",
         [](BoardConfig& c, std::string_view v) {
             auto n = ParseNumber(v, 64, 64u << 20);
             return n && *n % 64 == 0 && (c.commandTransfer = *n, true);
         }},
        {"resetdelay",
         [](BoardConfig& c, std::string_view v) {
             auto n = ParseNumber(v, 0, 60000);
             return n && (c.resetDelayMs = *n, true);
         }},
        {"exclusive",
         [](BoardConfig& c, std::string_view v) {
             if (v != "0" && v != "1") return false;
             c.exclusive = v == "1";
             return true;
         }},
        {"zlp",
         [](BoardConfig& c, std::string_view v) {
             if (v == "packet")
                 c.zeroLength = ZeroLengthPolicy::kSinglePacket;
             else if (v == "multiple")
                 c.zeroLength = ZeroLengthPolicy::kAnyMultiple;
             else if (v == "none")
                 c.zeroLength = ZeroLengthPolicy::kNever;
             else
                 return false;
             return true;
         }},
        {"recsize",
         [](BoardConfig& c, std::string_view v) {
             return ParseSize(v, 16, 640, c.recordWidth, c.recordHeight);
         }},
    };
    return table;
}

}  // namespace

// An empty spec gives the defaults with the number taken from position. When a key is given twice
// the later value stays, since its setter overwrites the field.
SpecResult ParseBoardSpec(std::string_view spec, unsigned position) {
    BoardConfig config;
    // Set before the items are read, so that a number= item can replace it.
    config.number = position + 1;
    while (!spec.empty()) {
        size_t comma = spec.find(',');
        std::string_view item = spec.substr(0, comma);
        // The item is cut off before it is examined, because the continue below relies on spec
        // having become shorter.
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            return {std::nullopt, "'" + std::string(item) + "' is not key=value"};
        }
        std::string_view key = item.substr(0, eq);
        // The split is at the first '=', so a later one stays part of the value.
        std::string_view value = item.substr(eq + 1);
        auto it = Setters().find(key);
        if (it == Setters().end()) return {std::nullopt, "unknown key '" + std::string(key) + "'"};
        if (!it->second(config, value)) {
            return {std::nullopt,
                    "bad value '" + std::string(value) + "' for '" + std::string(key) + "'"};
        }
    }
    return {config, {}};
}

// Nothing ties this text to the Setters table or to the defaults in BoardConfig: a new key, range
// or default has to be entered here as well.
const char* BoardSpecHelp() {
    return "  number=N           board number reported in the status record (default position+1)\n"
           "  class=C            primary | single-pair (default primary)\n"
           "  size=WxH           camera picture, 2..4096 per side (default 640x480)\n"
           "  fps=F              frame rate, up to two decimals (default 30)\n"
           "  layout=L           uyvy | yuy2: byte order of the 4:2:2 frames (default uyvy)\n"
           "  picture=P          bars | offsets: moving colour bars, or bytes that name their\n"
           "                     offset i in the frame, i ^ i>>8 ^ i>>16 (default bars)\n"
           "  maxpacket=N        max packet size of every pipe, power of two 8..1024 (512)\n"
           "  maxtransfer=N      max transfer size of the data pipes (1048576)\n"
           "  cmdtransfer=N      max transfer size of the command pipes (65536)\n"
           "  resetdelay=MS      device reset: milliseconds until the board is back (1000)\n"
           "  zlp=Z              packet | multiple | none: which in-pipe transfers end with a\n"
           "                     zero-length transfer (default packet: exactly one max packet)\n"
           "  recsize=WxH        picture size of recorded JPEG frames, 16..640 (160x120)\n"
           "  exclusive=B        1: one connection drives the board at a time, as a claimed USB\n"
           "                     interface; the others' exchanges fail with EBUSY (default 0)\n";
}

}  // namespace zep3d::boardsim
