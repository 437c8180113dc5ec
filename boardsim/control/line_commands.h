// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator's line commands ("unplug 0", "refuse 1 40000 13", ...): what the daemon reads on
// standard input and what the control connection of the loopback TCP listener carries.
#pragma once

#include <string>
#include <string_view>

namespace zep3d::boardsim {

class Simulator;

// Runs one command line; returns "ok" (with what a query found) or "error: <why>".
std::string RunLineCommand(Simulator& simulator, std::string_view line);

// The commands, one per line with their meaning (for --help).
const char* LineCommandHelp();

}  // namespace zep3d::boardsim
