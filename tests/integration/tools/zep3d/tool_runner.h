// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs the zep3d program (or another one) with arguments and collects its exit status and output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zep3d::tool::test {

struct RunResult {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs `program` with `args` to its end.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);
// zep3d with `args`.
RunResult RunTool(const std::vector<std::string>& args);

// A program left running: its output goes to files; Wait collects it.
class Running {
public:
    explicit Running(const std::vector<std::string>& args);  // zep3d with args
    ~Running();
    void Signal(int signal);
    std::string ErrSoFar() const;
    RunResult Wait();

private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace zep3d::tool::test
