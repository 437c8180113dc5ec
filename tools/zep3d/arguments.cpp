// SPDX-License-Identifier: LGPL-2.1-or-later
// Parsing the command line.
#include "arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "errors.h"

namespace zep3d::tool {
namespace {

// Turns the words of the command line into an Arguments value, and typed text into range-checked
// numbers, throwing UsageError at the first thing that does not fit. ParseArguments walks argv
// once and looks each option up in a table to learn whether a value follows. Whether the options
// suit the subcommand is checked only after the walk, because they may be typed before it. Values
// stay text there; ParseNumber and ParseSeconds convert text separately and keep no state.
struct OptionSpec {
    const char* name;  // long name without "--"
    bool takesValue;
};

// An option missing here is unknown everywhere. To be accepted it must also be in kGlobal or in
// its subcommand's set; "version" is in neither, since ParseArguments returns before that check.
constexpr OptionSpec kOptions[] = {
    {"board", true},
    {"position", true},
    {"class", true},
    {"device-dir", true},
    {"timeout", true},
    {"json", false},
    {"reg16", false},
    {"count", true},
    {"output", true},
    {"stats", false},
    {"seconds", true},
    {"type", true},
    {"frames", true},
    {"help", false},
    {"version", false},
    {"vendor", true},
    {"product", true},
    {"single-pair-product", true},
    {"root", true},
    {"group", true},
};

// Options every subcommand takes: where the board is and how long to wait for it.
const std::set<std::string> kGlobal = {"board",      "position", "class",
                                       "device-dir", "timeout",  "help"};

// Subcommands that touch no board take none of those but help.
const std::set<std::string> kBoardless = {"udev-rule"};

// The keys double as the list of known subcommands, so one without options of its own still needs
// an entry with an empty set.
const std::map<std::string, std::set<std::string>> kCommandOptions = {
    {"list", {"json"}},
    {"info", {"json"}},
    {"i2c", {"reg16"}},
    {"send", {}},
    {"grab", {"count", "output", "stats", "seconds", "type"}},
    {"record", {"output", "frames", "seconds"}},
    {"update", {}},
    {"gpio", {}},
    {"reset", {}},
    {"udev-rule", {"vendor", "product", "single-pair-product", "root", "group"}},
    {"help", {}},
};

const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& spec : kOptions) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

std::string Quoted(std::string_view text) {
    // Outside input goes into messages cut short and without control characters.
    std::string out;
    // The cast keeps bytes from 0x80 up, such as UTF-8 text, from comparing as negative and
    // turning into '?'.
    for (char c : text.substr(0, 64)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    if (text.size() > 64) out += "...";
    return "'" + out + "'";
}

}  // namespace

// Looks only at options that take a value; for those without one, use Has.
std::optional<std::string> Arguments::Value(const std::string& option) const {
    const auto found = values.find(option);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

bool IsCommand(std::string_view name) { return kCommandOptions.count(std::string(name)) != 0; }

Arguments ParseArguments(int argc, char** argv) {
    Arguments args;
    std::vector<std::pair<std::string, std::string>> given;  // option, how it was typed
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view token = argv[i];
        if (!optionsEnded && token == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" and anything like "-5" count as operands, so a negative number reaches the
        // number parser and gets its range message instead of "unknown option".
        const bool isOption =
            !optionsEnded && token.size() > 1 && token[0] == '-' &&
            !(token.size() > 1 && (std::isdigit(static_cast<unsigned char>(token[1])) != 0));
        if (!isOption) {
            if (args.command.empty()) {
                if (!IsCommand(token)) throw UsageError("unknown subcommand " + Quoted(token));
                args.command = token;
            } else {
                args.operands.emplace_back(token);
            }
            continue;
        }
        std::string name;
        std::optional<std::string> inlineValue;
        if (token == "-o") {
            name = "output";
        } else if (token == "-h") {
            name = "help";
        } else if (token.starts_with("--")) {
            const std::string_view body = token.substr(2);
            const std::size_t equals = body.find('=');
            // Without '=' the find gives npos, and substr then takes the whole body. "--count=3"
            // splits into "count" and "3"; "--count=" gives an empty value, which differs from
            // none.
            name = std::string(body.substr(0, equals));
            if (equals != std::string_view::npos)
                inlineValue = std::string(body.substr(equals + 1));
        } else {
            throw UsageError("unknown option " + Quoted(token));
        }
        const OptionSpec* spec = FindOption(name);
        if (spec == nullptr) throw UsageError("unknown option " + Quoted(token));
        // Names are already in their long form here, so "-o a --output b" is caught as a repeat.
        if (args.values.count(name) != 0 || args.flags.count(name) != 0) {
            throw UsageError("option --" + name + " given twice");
        }
        if (spec->takesValue) {
            if (!inlineValue) {
                if (i + 1 >= argc) throw UsageError("option --" + name + " needs a value");
                // The next word is taken whatever it looks like, even "--" or another option, and
                // the increment keeps the loop from reading it again.
                inlineValue = argv[++i];
            }
            args.values[name] = *inlineValue;
        } else {
            if (inlineValue) throw UsageError("option --" + name + " takes no value");
            args.flags.insert(name);
        }
        // The typed form is kept so that a later message can show "-o" rather than "--output".
        given.emplace_back(name, std::string(token));
    }
    // Both spellings end up the same: "help i2c" and "i2c --help" give command "i2c" with help
    // set. A bare "help" keeps "help" as its command.
    args.help = args.Has("help") || args.command == "help";
    if (args.command == "help" && !args.operands.empty()) {
        if (!IsCommand(args.operands.front())) {
            throw UsageError("unknown subcommand " + Quoted(args.operands.front()));
        }
        args.command = args.operands.front();
        args.operands.clear();
    }
    // Help and version return before the checks below, so they work without a subcommand and
    // beside options the subcommand would refuse. Unknown or repeated options have already thrown.
    if (args.help) return args;
    args.version = args.Has("version");
    if (args.version) return args;
    if (args.command.empty()) throw UsageError("no subcommand given");
    // The lookup cannot throw: the command is not empty, and IsCommand found it in this same map.
    const std::set<std::string>& own = kCommandOptions.at(args.command);
    const bool boardless = kBoardless.count(args.command) != 0;
    for (const auto& [name, typed] : given) {
        // For a boardless subcommand the global options other than help lose their standing, so
        // "udev-rule --board 1" is refused.
        const bool global = kGlobal.count(name) != 0 && (!boardless || name == "help");
        if (!global && own.count(name) == 0) {
            throw UsageError(args.command + " does not take the option " + Quoted(typed));
        }
    }
    return args;
}

uint32_t ParseNumber(std::string_view text, std::string_view what, uint64_t largest,
                     uint64_t smallest) {
    int base = 10;
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // A minus sign before decimal digits gets the lower-limit message. Otherwise from_chars, which
    // takes no sign for an unsigned type, would have it reported as not a number.
    if (digits.starts_with("-") && digits.size() > 1 &&
        std::all_of(digits.begin() + 1, digits.end(), isDigit)) {
        throw UsageError(std::string(what) + " " + Quoted(text) + " must be at least " +
                         std::to_string(smallest));
    }
    uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Catches "0x" with nothing after it and trailing characters as in "12k", where parsing stops
    // before the end.
    if (digits.empty() || error == std::errc::invalid_argument ||
        end != digits.data() + digits.size()) {
        throw UsageError(std::string(what) + " " + Quoted(text) +
                         " is not a number (decimal, or hexadecimal with 0x)");
    }
    // On overflow from_chars leaves value at 0, so the error code has to be tested as well as the
    // limit.
    if (error == std::errc::result_out_of_range || value > largest) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "0x%llX", static_cast<unsigned long long>(largest));
        throw UsageError(std::string(what) + " " + Quoted(text) + " is out of range (0 to " +
                         limit + ")");
    }
    if (value < smallest) {
        throw UsageError(std::string(what) + " " + Quoted(text) + " must be at least " +
                         std::to_string(smallest));
    }
    return static_cast<uint32_t>(value);
}

double ParseSeconds(std::string_view text, std::string_view what, double largest) {
    double value = 0;
    // The fixed format takes no exponent: "1e3" stops at the 'e' and fails the end test below.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // from_chars accepts "inf" and "nan", and a NaN would pass both comparisons with the limits,
    // hence the isfinite test.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value) || value < 0 || value > largest) {
        throw UsageError(std::string(what) + " " + Quoted(text) +
                         " is not a number of seconds (0 to " +
                         std::to_string(static_cast<long long>(largest)) + ")");
    }
    return value;
}

}  // namespace zep3d::tool
