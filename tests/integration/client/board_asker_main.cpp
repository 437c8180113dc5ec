// SPDX-License-Identifier: LGPL-2.1-or-later
// The asker as a program of its own: board_asker SLOT status|register|listing BOARD MILLISECONDS
// prints "asked N wrong M" and the first wrong answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_asker.h"

int main(int argc, char** argv) {
    using namespace zep3d::client;
    if (argc != 5) return 2;
    const int slot = std::atoi(argv[1]);
    const Library* libraries[] = {&Slot1Library(), &Slot2Library(), &Slot3Library(),
                                  &Slot4Library()};
    if (slot < 1 || slot > 4) return 2;
    const test::Question question = std::strcmp(argv[2], "status") == 0 ? test::Question::kStatus
                                    : std::strcmp(argv[2], "register") == 0
                                        ? test::Question::kRegister
                                        : test::Question::kListing;
    const test::Answers answers =
        test::Ask(*libraries[slot - 1], question, uint32_t(std::atoi(argv[3])),
                  std::chrono::milliseconds(std::atoi(argv[4])));
    std::printf("asked %d wrong %d %s\n", answers.asked, answers.wrong, answers.first.c_str());
    return 0;
}
