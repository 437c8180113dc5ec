// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line: a subcommand, its operands and options, and numbers as users type them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zep3d::tool {

struct Arguments {
    std::string command;                        // "list", "i2c", ... (empty: none given)
    std::vector<std::string> operands;          // after the subcommand, in order
    std::map<std::string, std::string> values;  // options with a value, by long name
    std::set<std::string> flags;                // options without a value, by long name
    bool help = false;
    bool version = false;  // --version: print the library's version text and nothing else

    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& option) const;
};

// Parses argv[1..]: options may come before or after the subcommand ("--name value",
// "--name=value", "-o FILE"); "--" ends the options. Options the subcommand does not take, a
// missing value, an option given twice and an unknown subcommand are usage errors (UsageError).
Arguments ParseArguments(int argc, char** argv);

// The subcommands and their options, for ParseArguments and the help texts.
bool IsCommand(std::string_view name);

// A number typed in decimal or in hexadecimal with "0x"; `what` names it in the message of the
// usage error given for anything else or for a value outside `smallest` to `largest`.
uint32_t ParseNumber(std::string_view text, std::string_view what, uint64_t largest,
                     uint64_t smallest = 0);
// Seconds with up to three decimals ("2", "0.5"), 0 to `largest`.
double ParseSeconds(std::string_view text, std::string_view what, double largest);

}  // namespace zep3d::tool
