// SPDX-License-Identifier: LGPL-2.1-or-later
// Checks for test programs that run without a test framework (natively and as Windows programs
// under wine): CHECK notes a failure and goes on; FinishChecks reports and gives the exit code.
#pragma once

#include <cstdio>

namespace zep3d::test {

inline int& FailedChecks() {
    static int failures = 0;
    return failures;
}

// The program's exit code: 1 after any failed check, else 0 with `passed` printed.
inline int FinishChecks(const char* passed) {
    if (FailedChecks()) {
        std::fprintf(stderr, "%d checks failed\n", FailedChecks());
        return 1;
    }
    std::printf("%s\n", passed);
    return 0;
}

}  // namespace zep3d::test

#define CHECK(cond)                                                                 \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++zep3d::test::FailedChecks();                                          \
        }                                                                           \
    } while (0)
