// SPDX-License-Identifier: LGPL-2.1-or-later
// list: the boards of the device directory; info: one board's status, versions and registers.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/board_report.h"
#include "client/device_classes.h"
#include "client/board_holder.h"
#include "commands.h"
#include "errors.h"
#include "output.h"
#include "session.h"

// Lists the boards found, as a table or JSON, and prints one board's report. RunList gathers Row
// values and formats them; RowsHere gets them from the library in this process. When the directory
// holds both classes and none was chosen, RowsOfClass runs this program again for each class with
// ZEP3D_TOOL_ROWS set: that run's RunList prints one plain line per board, and the parent parses
// the lines back into Rows. The printf there and the sscanf here must therefore agree on the
// fields. RunInfo stands apart, with one Session and one BoardReport shown in either of two forms.
extern char** environ;

namespace zep3d::tool {
namespace {

using client::InterfaceClass;

// Set in the environment of the program run once per class when a directory holds both
// classes: that run prints machine rows instead of the table.
constexpr const char* kRowsVariable = "ZEP3D_TOOL_ROWS";
// A listing of at most 8 boards in rows fits many times over; more is not ours.
constexpr std::size_t kLargestRowsOutput = 64 * 1024;

// One board as listed, whether it came from the library or from a child's output line. A mark
// without a value means unknown, which is not the same as closed.
struct Row {
    uint32_t position;
    uint32_t board;
    InterfaceClass cls;
    std::optional<bool> mode1;
    std::optional<bool> mode2;
    std::string holder;  // who holds mode 1, the mode programs open boards in; empty: unknown
};

// Writes a mark as one non-blank character, which %c can read back; MarkOf is the reverse.
char MarkChar(std::optional<bool> mark) { return !mark ? '-' : (*mark ? '1' : '0'); }
std::optional<bool> MarkOf(char c) {
    if (c == '-') return std::nullopt;
    return c == '1';
}

// The class of the directory in use (one class, or a view of one).
InterfaceClass ClassInUse() {
    const std::string dir = client::CurrentDeviceDirectory();
    // Primary is also the answer when neither class is present.
    return client::ClassPresent(dir, InterfaceClass::kSinglePair) ? InterfaceClass::kSinglePair
                                                                  : InterfaceClass::kPrimary;
}

std::vector<Row> RowsHere() {
    uint32_t result = 0;
    const auto boards = client::ListBoardsWithOpenMarks(ToolPool(), result);
    // Having no device is an ordinary result and gives an empty list, not a failure.
    if (result != ZEP3D_OK && result != ZEP3D_ERR_NO_DEVICE) {
        throw Failure("listing the boards: " + ResultText(result));
    }
    std::vector<Row> rows;
    const InterfaceClass cls = ClassInUse();
    for (const auto& b : boards) {
        // The holder is looked up only when mode 1 is known to be open; an unknown mark counts as
        // not open here.
        const auto holder =
            b.openMode1.value_or(false) ? client::BoardHolderAt(b.position) : std::nullopt;
        rows.push_back({b.position, b.boardNumber, cls, b.openMode1, b.openMode2,
                        holder.value_or("")});
    }
    return rows;
}

// Runs this program for one class and reads its rows.
std::vector<Row> RowsOfClass(InterfaceClass cls, int argc, char** argv) {
    // The class goes before the user's own words, so "zep3d list --json" becomes "zep3d --class
    // primary list --json". The child prints rows all the same, as it tests the variable before
    // --json.
    std::vector<std::string> words = {argv[0], "--class", client::ClassName(cls)};
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    std::vector<char*> childArgv;
    // These pointers lead into the strings of words, which must not change or go away before the
    // spawn.
    for (auto& w : words) childArgv.push_back(w.data());
    childArgv.push_back(nullptr);

    int pipeFds[2];
    // With O_CLOEXEC the child loses both pipe ends at exec and keeps only the copy made as its
    // standard output, since a duplicated descriptor does not inherit the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw Failure(std::string("listing: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    ::setenv(kRowsVariable, "1", 1);
    pid_t pid = 0;
    // /proc/self/exe starts this same program whatever argv[0] says. The child gets the rows
    // variable through environ; it is unset right afterwards so that it does not stay in this
    // process.
    const int spawned =
        ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, childArgv.data(), environ);
    ::unsetenv(kRowsVariable);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throw Failure(std::string("listing: ") + std::strerror(spawned));
    }
    std::string output;
    char buffer[4096];
    // The read reports the end only when no write end is open, which is why the parent closed its
    // own first; otherwise this loop would hang after the child's exit.
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Beyond the limit the data is still read but dropped, so the child cannot block on a full
        // pipe. The size is tested before appending, so output can reach 65535 + 4096 = 69631
        // bytes.
        if (output.size() < kLargestRowsOutput)
            output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first. The
    // child's stderr is not redirected, so its own error line has already reached the user.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw Failure(std::string("listing the ") + client::ClassName(cls) + " boards failed");
    }
    std::vector<Row> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        unsigned position = 0, board = 0;
        char m1 = 0, m2 = 0;
        int used = 0;
        // %n stores the characters read so far and does not count towards the 4. For "0 3 1 0
        // viewer 812" used is 7, so the holder starts at index 8 and may contain blanks.
        if (std::sscanf(line.c_str(), "%u %u %c %c%n", &position, &board, &m1, &m2, &used) == 4) {
            // substr throws when it starts beyond the end, so the start is capped at the line's
            // length.
            const std::string holder = line.substr(std::min<std::size_t>(line.size(), used + 1));
            rows.push_back({position, board, cls, MarkOf(m1), MarkOf(m2), holder});
        }
    }
    return rows;
}

std::string OpenText(const Row& row) {
    // One missing mark is enough for "unknown", even if the other one is set.
    if (!row.mode1 || !row.mode2) return "unknown";
    const std::string by = row.holder.empty() ? "" : " by " + row.holder;
    if (*row.mode1 && *row.mode2) return "modes 1 and 2" + by;
    if (*row.mode1) return "mode 1" + by;
    // No holder is named here, because the one in the row is that of mode 1.
    if (*row.mode2) return "mode 2";
    return "no";
}

std::string JsonMark(std::optional<bool> mark) {
    if (!mark) return "null";
    return *mark ? "true" : "false";
}

// Shows an unsigned status word as a signed number: 0xffffffff prints as -1.
std::string Signed(uint32_t word) { return std::to_string(static_cast<int32_t>(word)); }

}  // namespace

int RunList(const Arguments& args, int argc, char** argv) {
    ExpectOperands(args, 0, 0);
    // The run for one class stops here, before the notes on skipped entries, so that they appear
    // once, from the parent.
    if (std::getenv(kRowsVariable) != nullptr) {
        for (const Row& row : RowsHere()) {
            std::printf("%u %u %c %c %s\n", row.position, row.board, MarkChar(row.mode1),
                        MarkChar(row.mode2), row.holder.c_str());
        }
        return kExitOk;
    }
    const std::string dir = client::CurrentDeviceDirectory();
    const auto refused = client::RefusedSystemFolder();
    if (refused && std::getenv("ZEP3D_DEVICE_DIR") == nullptr)
        std::fprintf(stderr, "zep3d: real boards are not looked for in %s\n", refused->c_str());
    if (dir.empty()) {
        std::fprintf(stderr, "zep3d: no boards are looked for in %s\n",
                     client::UntrustedDeviceFolder().c_str());
    }
    for (const auto& [path, why] : client::SkippedEntries(dir)) {
        std::fprintf(stderr, "zep3d: skipped %s: %s\n", path.c_str(), why.c_str());
    }
    std::vector<Row> rows;
    // Without --class a directory of both classes is split into two runs. Primary rows come first,
    // and positions can repeat between the groups because they count within a class.
    if (!args.Value("class") && client::ClassPresent(dir, InterfaceClass::kPrimary) &&
        client::ClassPresent(dir, InterfaceClass::kSinglePair)) {
        rows = RowsOfClass(InterfaceClass::kPrimary, argc, argv);
        const auto more = RowsOfClass(InterfaceClass::kSinglePair, argc, argv);
        rows.insert(rows.end(), more.begin(), more.end());
    } else {
        rows = RowsHere();
    }
    if (args.Has("json")) {
        std::printf("[");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            // Follows the rule of OpenText: both marks must be known, else the value is null.
            const std::optional<bool> elsewhere =
                (r.mode1 && r.mode2) ? std::optional<bool>(*r.mode1 || *r.mode2) : std::nullopt;
            std::printf(
                "%s\n  {\"position\": %u, \"board\": %u, \"class\": %s, \"open_elsewhere\": %s, "
                "\"open_mode1\": %s, \"open_mode2\": %s, \"holder\": %s}",
                i == 0 ? "" : ",", r.position, r.board,
                JsonString(client::ClassName(r.cls)).c_str(), JsonMark(elsewhere).c_str(),
                JsonMark(r.mode1).c_str(), JsonMark(r.mode2).c_str(),
                r.holder.empty() ? "null" : JsonString(r.holder).c_str());
        }
        // An empty list prints as "[]" on one line; otherwise the bracket closes on a line of its
        // own.
        std::printf(rows.empty() ? "]\n" : "\n]\n");
        return kExitOk;
    }
    if (rows.empty()) {
        // Goes to stderr, so that stdout stays empty when there are no boards; the exit status is
        // still success.
        std::fprintf(stderr, "zep3d: no boards in %s\n", dir.c_str());
        return kExitOk;
    }
    std::printf("%-9s %-6s %-12s %s\n", "POSITION", "BOARD", "CLASS", "OPEN ELSEWHERE");
    for (const Row& r : rows) {
        std::printf("%-9u %-6u %-12s %s\n", r.position, r.board, client::ClassName(r.cls),
                    OpenText(r).c_str());
    }
    return kExitOk;
}

int RunInfo(const Arguments& args) {
    ExpectOperands(args, 0, 0);
    Session session(args);
    if (Interrupted()) throw Interruption("interrupted");
    client::BoardReport report;
    const client::ReportOutcome outcome =
        client::ReadBoardReport(session.GetBoardSession(), true, report);
    // No break follows Fail: it must throw, or control would run on into the interrupted case.
    switch (outcome.ending) {
        case client::ReportOutcome::Ending::kStatusFailed:
            session.Fail("reading the status of " + session.Name(), outcome.status.result,
                         outcome.status.failure);
        case client::ReportOutcome::Ending::kInterrupted:
            throw Interruption("info: interrupted");
        case client::ReportOutcome::Ending::kDone:
            break;
    }
    // The descriptor reads say only whether the board gave each kind.
    constexpr auto& kKinds = client::kDescriptorKinds;
    const auto& descriptors = report.descriptors;
    const ZEP3D_STATUS& status = report.status;
    const std::string& hw = report.hardwareVersion;
    const std::string& fw = report.firmwareVersion;
    // The information registers can be unreadable while the rest of the report is good. Both
    // output forms then show the error in their place, and the run still succeeds.
    const bool haveBlock = report.HasInformation();
    const uint32_t blockResult = report.informationResult;
    const std::string& boardVersion = report.boardVersion;
    const std::string& pll = report.pll;

    if (args.Has("json")) {
        std::printf("{\n  \"position\": %u,\n  \"board\": %u,\n  \"library_version\": %s,\n",
                    session.GetBoard().Position(), status.BoardNo,
                    JsonString(report.libraryVersion).c_str());
        std::printf("  \"status_ba\": %s,\n  \"status_op\": %s,\n", Signed(status.StatusBA).c_str(),
                    Signed(status.StatusOP).c_str());
        std::printf("  \"hw_version\": %s,\n  \"fw_version\": %s,\n", JsonString(hw).c_str(),
                    JsonString(fw).c_str());
        std::printf("  \"picture\": {\"width\": %s, \"height\": %s},\n",
                    Signed(status.OrgSizeW).c_str(), Signed(status.OrgSizeH).c_str());
        std::printf("  \"cut\": {\"x\": %s, \"y\": %s, \"width\": %s, \"height\": %s},\n",
                    Signed(status.CutX).c_str(), Signed(status.CutY).c_str(),
                    Signed(status.CutSizeW).c_str(), Signed(status.CutSizeH).c_str());
        if (haveBlock) {
            std::printf("  \"board_version\": %s,\n  \"pll\": %s,\n",
                        JsonString(boardVersion).c_str(), JsonString(pll).c_str());
        } else {
            std::printf(
                "  \"board_version\": null,\n  \"pll\": null,\n  \"information_error\": %s,\n",
                JsonString(ResultText(blockResult)).c_str());
        }
        std::printf("  \"descriptors\": {");
        // descriptors runs parallel to kKinds: entry k is the result for kind k.
        for (std::size_t k = 0; k < kKinds.size(); ++k) {
            std::printf("%s%s: %s", k == 0 ? "" : ", ", JsonString(kKinds[k]).c_str(),
                        descriptors[k] == ZEP3D_OK ? "true" : "false");
        }
        std::printf("}\n}\n");
        return kExitOk;
    }
    std::printf("%s\n", session.Name().c_str());
    std::printf("  library version   %s\n", report.libraryVersion.c_str());
    std::printf("  StatusBA          %s\n  StatusOP          %s\n", Signed(status.StatusBA).c_str(),
                Signed(status.StatusOP).c_str());
    std::printf("  hardware version  %s\n  firmware version  %s\n", hw.c_str(), fw.c_str());
    std::printf("  picture           %s x %s\n", Signed(status.OrgSizeW).c_str(),
                Signed(status.OrgSizeH).c_str());
    std::printf("  cut window        %s,%s %s x %s\n", Signed(status.CutX).c_str(),
                Signed(status.CutY).c_str(), Signed(status.CutSizeW).c_str(),
                Signed(status.CutSizeH).c_str());
    if (haveBlock) {
        std::printf("  board version     %s\n  PLL               %s\n", boardVersion.c_str(),
                    pll.c_str());
    } else {
        std::printf("  board information unreadable: %s\n", ResultText(blockResult).c_str());
    }
    std::printf("  USB descriptors  ");
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        // Unlike the JSON form, this one gives the reason for a failed read. The temporary string
        // from ResultText lives until printf returns, so its c_str() is valid here.
        std::printf("%s %s %s", k == 0 ? "" : ",", kKinds[k],
                    descriptors[k] == ZEP3D_OK ? "readable" : ResultText(descriptors[k]).c_str());
    }
    std::printf("\n");
    return kExitOk;
}

}  // namespace zep3d::tool
