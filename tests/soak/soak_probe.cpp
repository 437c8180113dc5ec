// SPDX-License-Identifier: LGPL-2.1-or-later
// The soak run's other process: opens every board through the slot-1 build, as another program
// would once the soak has stopped monitoring, and fails when one is in use (an open mark left
// behind) or does not open. It links the build's internals, so that a board missing from the
// enumeration's list is explained by the probe's own record: which step failed (the shared
// table, the lock, the open or the status query) and with which result, and by the head of every
// status answer it read (an answer to another command tells of a pipe out of step). A board is
// asked for once: the miss is one line on the standard output, which the soak puts into its
// summary.
//   zep-soak-probe BOARDS
// Exit status 0 when every board opens, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/board.h"
#define ZEP3D_SLOT_TABLE 1
#include "client/slot_library.inc"
#include "devlib/src/library_state.h"

namespace {

const zep3d::client::Library& ThisBuild() {
    using zep3d::client::Library;
    static const Library library = ZEP3D_CLIENT_LIBRARY(1);
    return library;
}

// One line: why board `number` was not in the list of the enumeration just made.
void DescribeMiss(int number) {
    const zep3d::lib::ProbeReport& report = zep3d::lib::Process().lastProbe;
    std::string text = "board " + std::to_string(number) + " missing from the list: " +
                       std::to_string(report.present) + " interfaces present";
    for (uint32_t i = 0; i < report.failedCount; ++i) {
        const zep3d::lib::ProbeFailure& f = report.failed[i];
        text += "; position " + std::to_string(f.position) + ": " +
                zep3d::lib::ProbeStepName(f.step) +
                " failed: " + zep3d::client::Describe(f.result) + " (last system error " +
                std::to_string(f.systemError) + ")";
    }
    if (report.failedCount == 0) text += "; every probe succeeded, so the open after it failed";
    // The answers the status queries read: an answer to another command or an earlier query
    // (the board echoes both) means its pipe was out of step.
    char answer[200];
    for (uint32_t i = 0; i < report.answerCount; ++i) {
        const zep3d::lib::ProbeAnswer& a = report.answers[i];
        std::snprintf(answer, sizeof answer,
                      "; position %u sent seq %u, read the answer to command 0x%x seq %u: status "
                      "0x%x, payload %u bytes, board %u",
                      a.position, a.sentSequence, a.code, a.sequence, a.status, a.payloadLength,
                      a.boardNumber);
        text += answer;
    }
    std::printf("%s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zep-soak-probe BOARDS\n");
        return 1;
    }
    const int boards = std::atoi(argv[1]);
    zep3d::client::LibraryPool pool({&ThisBuild()});
    for (int number = 1; number <= boards; ++number) {
        uint32_t result = 0;
        std::unique_ptr<zep3d::client::Board> board;
        board = zep3d::client::Board::Open(pool, {.boardNumber = uint32_t(number)}, result);
        if (!board && result == ZEP3D_ERR_NO_DEVICE) DescribeMiss(number);
        if (!board) {
            std::printf("board %d does not open: %s\n", number,
                        zep3d::client::Describe(result).c_str());
            return 1;
        }
    }
    return 0;
}
