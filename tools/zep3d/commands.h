// SPDX-License-Identifier: LGPL-2.1-or-later
// The subcommands. Each parses its operands first (a usage error comes before any board is
// touched), then does its work; every failure is thrown (errors.h).
#pragma once

#include "arguments.h"

namespace zep3d::tool {

int RunList(const Arguments& args, int argc, char** argv);
int RunInfo(const Arguments& args);
int RunI2c(const Arguments& args);
int RunSend(const Arguments& args);
int RunGrab(const Arguments& args);
int RunRecord(const Arguments& args);
int RunUpdate(const Arguments& args);
int RunGpio(const Arguments& args);
int RunReset(const Arguments& args);
int RunUdevRule(const Arguments& args);

// Help: the overview (empty command) or one subcommand's page, on standard output.
void PrintHelp(const std::string& command);

// Points the library at the device directory and interface class the options ask for. The
// library keys its shared board table by the directory when it is loaded, so a directory other
// than the one in the environment is taken by running the program again with it (nothing in the
// command line changes meaning).
void PrepareDeviceDirectory(const Arguments& args, char** argv);

// Throws a usage error unless the subcommand got between `least` and `most` operands.
void ExpectOperands(const Arguments& args, std::size_t least, std::size_t most);

}  // namespace zep3d::tool
