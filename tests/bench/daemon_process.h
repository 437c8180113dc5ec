// SPDX-License-Identifier: LGPL-2.1-or-later
// The board simulator daemon as a child process of a benchmark: started with the arguments
// given, waited for until it prints "ready", stopped with SIGTERM when the object goes.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zep3d::bench {

class DaemonProcess {
public:
    DaemonProcess(const char* program, std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) std::exit(1);
        pid_ = fork();
        if (pid_ == 0) {
            // A benchmark that dies leaves no daemon behind holding its output open.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(out[1], 1);
            args.insert(args.begin(), program);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = fdopen(out[0], "r");
        char line[64] = {};
        if (!out_ || !fgets(line, sizeof line, out_) || std::strncmp(line, "ready", 5) != 0) {
            std::fprintf(stderr, "the simulator did not start\n");
            std::exit(1);
        }
    }
    ~DaemonProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        fclose(out_);
    }
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

}  // namespace zep3d::bench
