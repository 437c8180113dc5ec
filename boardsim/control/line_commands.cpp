// SPDX-License-Identifier: LGPL-2.1-or-later
// Parsing and running the daemon's line commands.
#include "boardsim/control/line_commands.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "boardsim/simulator.h"

namespace zep3d::boardsim {
namespace {

// The words are views into `line`, so they stay valid only as long as the caller's text does. A
// run of blanks separates like a single one, and '\r' counts as a blank so that a line ending in
// CR LF leaves no stray character on its last word.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Trailing blanks bring `start` to the end of the line with nothing behind it; the test
        // keeps that empty word out, so a blank line gives an empty list.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Takes `text` only when all of it is one number that fits 32 bits; a sign, a trailing character
// or an overflow gives nothing. "1F" in base 16 gives 31, "12a" in base 10 gives nothing.
std::optional<uint32_t> Number(std::string_view text, int base) {
    // std::from_chars does not take a "0x" prefix itself. A bare "0x" is left as it is: parsing
    // then stops at the 'x' and the check of `end` rejects it.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return {};
    return value;
}

// One row of the command table. The number of bases is also the number of arguments:
// RunLineCommand checks it before calling `run`, so a handler may index its arguments up to that
// count without a check.
struct Spec {
    std::vector<int> argumentBases;  // after the position: 16 hexadecimal, 10 decimal
    // Runs the command; what it returns follows "ok" in the answer.
    std::function<std::string(Simulator&, unsigned, const std::vector<uint32_t>&)> run;
};

// "ok" and what a query found.
template <typename Control>
auto Plain(Control control) {
    // `control` is captured by copy because the table keeps this function after Plain has
    // returned. The empty string makes RunLineCommand answer a bare "ok".
    return [control](Simulator& s, unsigned p, const std::vector<uint32_t>& a) {
        control(s, p, a);
        return std::string();
    };
}

// What board `p` received of the image of `kind` (0 firmware, 1 USB firmware, 2 FPGA, 3 PLL):
// its announced size in bytes and the CRC-32 of the bytes received, as "SIZE CRC".
std::string ImageReport(Simulator& s, unsigned p, const std::vector<uint32_t>& a) {
    // Checked before the casts to ImageKind below. RunLineCommand turns the exception into an
    // "error:" answer.
    if (a[0] > uint32_t(ImageKind::kPll))
        throw std::invalid_argument("no image kind " + std::to_string(a[0]));
    // The record is copied out while the board's lock is held, and formatted after the lock is
    // released.
    ImageRecord image =
        s.GetBoard(p).WithModel([&](BoardModel& m) { return m.Updates().Image(ImageKind(a[0])); });
    char text[32];
    std::snprintf(text, sizeof text, "%u %08x", image.announcedSize, image.crc);
    return text;
}

// Built on the first call and shared from then on. std::less<> lets a string_view be looked up
// without making a std::string of it. A new command needs a row here and its text in
// LineCommandHelp.
const std::map<std::string, Spec, std::less<>>& Commands() {
    using Args = const std::vector<uint32_t>&;
    static const std::map<std::string, Spec, std::less<>> table = {
        {"unplug", {{}, Plain([](Simulator& s, unsigned p, Args) { s.Unplug(p); })}},
        {"plug", {{}, Plain([](Simulator& s, unsigned p, Args) { s.Plug(p); })}},
        {"refuse",
         {{16, 16}, Plain([](Simulator& s, unsigned p, Args a) { s.Refuse(p, a[0], a[1]); })}},
        {"empty", {{16}, Plain([](Simulator& s, unsigned p, Args a) { s.EmptyPayload(p, a[0]); })}},
        {"stall", {{}, Plain([](Simulator& s, unsigned p, Args) { s.Stall(p); })}},
        {"release", {{}, Plain([](Simulator& s, unsigned p, Args) { s.Release(p); })}},
        {"zeroheader", {{}, Plain([](Simulator& s, unsigned p, Args) { s.ZeroHeader(p); })}},
        {"shortframe",
         {{10}, Plain([](Simulator& s, unsigned p, Args a) { s.ShortFrame(p, a[0]); })}},
        {"longframe",
         {{10}, Plain([](Simulator& s, unsigned p, Args a) { s.LongFrame(p, a[0]); })}},
        {"stallframe", {{}, Plain([](Simulator& s, unsigned p, Args) { s.StallFrame(p); })}},
        {"image", {{10}, ImageReport}},
        {"waiting",
         {{},
          [](Simulator& s, unsigned p, Args) {
              // With no read waiting this is "0", not an empty string, so the answer is "ok 0".
              return std::to_string(s.GetBoard(p).WaitingReads());
          }}},
    };
    return table;
}

}  // namespace

// Name, word count, position and numbers are checked in that order, and the command runs only when
// all of them are good, so a malformed line changes nothing on a board.
std::string RunLineCommand(Simulator& simulator, std::string_view line) {
    std::vector<std::string_view> words = SplitWords(line);
    if (words.empty()) return "error: empty command";
    auto it = Commands().find(words[0]);
    if (it == Commands().end()) return "error: unknown command '" + std::string(words[0]) + "'";
    const Spec& spec = it->second;
    // Two words are the name and the position: "refuse 1 40000 13" has 2 + 2 = 4. The message
    // leaves out the name and says 3.
    if (words.size() != 2 + spec.argumentBases.size()) {
        return "error: " + std::string(words[0]) + " takes " +
               std::to_string(1 + spec.argumentBases.size()) + " argument(s)";
    }
    auto position = Number(words[1], 10);
    if (!position || *position >= simulator.BoardCount()) {
        return "error: no board at position '" + std::string(words[1]) + "'";
    }
    std::vector<uint32_t> args;
    for (size_t i = 0; i < spec.argumentBases.size(); ++i) {
        // Each argument is read in the base of its own place: for "refuse 1 40000 13" the values
        // are 0x40000 and 0x13, that is 262144 and 19.
        auto value = Number(words[2 + i], spec.argumentBases[i]);
        if (!value) return "error: bad number '" + std::string(words[2 + i]) + "'";
        args.push_back(*value);
    }
    std::string found;
    // An exception leaving the daemon's reader thread would end the whole process, so it becomes
    // the answer to this one command.
    try {
        found = spec.run(simulator, *position, args);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
    return found.empty() ? "ok" : "ok " + found;
}

const char* LineCommandHelp() {
    return "  unplug P           board P leaves the device directory; every exchange with it,\n"
           "                     pending or new, fails with ENODEV\n"
           "  plug P             board P comes back (programs must open it again)\n"
           "  refuse P CODE ST   the next command CODE is answered with status ST\n"
           "  empty P CODE       the next command CODE is answered with an empty payload\n"
           "  stall P            commands of board P get no answer until release\n"
           "  release P          ends a stall; held commands are answered\n"
           "  zeroheader P       the next frame header reports width and height 0\n"
           "  shortframe P N     the next frame is N bytes shorter than its header says\n"
           "  longframe P N      the next frame is N bytes longer than its header says\n"
           "                     (each of these shapes a frame of its own, in order)\n"
           "  stallframe P       the board stalls half way through the next frame (until\n"
           "                     release or a bus reset)\n"
           "  image P K          answers 'ok SIZE CRC': the announced size and the CRC-32 of\n"
           "                     what board P received of image K (0 firmware, 1 USB firmware,\n"
           "                     2 FPGA, 3 PLL)\n"
           "  waiting P          answers 'ok N': the reads waiting right now for stalled\n"
           "                     board P\n"
           "  P is the position (0-based, order of --board); CODE and ST are hexadecimal,\n"
           "  N and K are decimal. Each command is answered with one line: ok (followed by what\n"
           "  a query found), or error: <why>.\n";
}

}  // namespace zep3d::boardsim
