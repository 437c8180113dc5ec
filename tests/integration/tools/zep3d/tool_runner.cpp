// SPDX-License-Identifier: LGPL-2.1-or-later
// Running programs for the tool tests.
#include "tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Starts a child process with an empty standard input and its two output streams sent to files,
// waits for it to end, and reads the files back as strings. RunProgram does all of that in one
// call. Running splits it up, so that a test can signal the child or read its stderr so far before
// collecting the result. Both use the same spawn, reap and read helpers, and both delete their
// output files when done.
extern char** environ;

namespace zep3d::tool::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& out, const std::string& err) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must be complete before this loop and must
    // outlive the spawn.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // A name without a slash, such as "jq", is looked up in PATH. The error number is the return
    // value; errno is not used.
    const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(failed));
    return pid;
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child ended by SIGKILL (9) gives 137, as in a shell.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string OutputFile(const char* stream) {
    // With the pid, keeps names apart between processes and between runs: the first run of process
    // 42 writes tool-42-0.out and tool-42-1.err.
    static int counter = 0;
    // Beside the test's device directory, which may not exist yet.
    const char* dir = std::getenv("ZEP3D_DEVICE_DIR");
    const std::filesystem::path folder = dir ? std::filesystem::path(dir).parent_path() : "/tmp";
    return (folder /
            ("tool-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "." + stream))
        .string();
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    const std::string out = OutputFile("out"), err = OutputFile("err");
    RunResult result;
    result.status = Reap(Spawn(program, args, out, err));
    result.out = Slurp(out);
    result.err = Slurp(err);
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    return result;
}

RunResult RunTool(const std::vector<std::string>& args) { return RunProgram(ZEP3D_TOOL, args); }

Running::Running(const std::vector<std::string>& args)
    : outPath_(OutputFile("out")), errPath_(OutputFile("err")) {
    pid_ = Spawn(ZEP3D_TOOL, args, outPath_, errPath_);
}

Running::~Running() {
    // Still positive if Wait was not reached, for instance after a failed ASSERT; the child must
    // not outlive the test.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Reap(pid_);
    }
    ::unlink(outPath_.c_str());
    ::unlink(errPath_.c_str());
}

void Running::Signal(int signal) { ::kill(pid_, signal); }

std::string Running::ErrSoFar() const { return Slurp(errPath_); }

RunResult Running::Wait() {
    RunResult result;
    result.status = Reap(pid_);
    // The child is reaped and its pid may be reused, so the destructor must not signal it.
    pid_ = -1;
    result.out = Slurp(outPath_);
    result.err = Slurp(errPath_);
    return result;
}

}  // namespace zep3d::tool::test
