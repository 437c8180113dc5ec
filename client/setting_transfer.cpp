// SPDX-License-Identifier: LGPL-2.1-or-later
// Sending a setting file to a board session.
#include "client/setting_transfer.h"

#include <span>

namespace zep3d::client {

namespace {

// Setting files pass no write options.
constexpr uint32_t kWriteOption = 0;

}  // namespace

std::string SettingFileReadFailure(const std::string& path, const files::ReadResult& read) {
    return "reading " + path + ": " + files::DescribeReadFailure(read, kLargestSettingFile);
}

std::string SettingTransfer::FailureLine(const std::string& path) const {
    std::string line = run.failedLine;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // With `failedLine` "12,34\n" and three earlier writes, path "a.txt" gives: a.txt: line
    // '12,34' (after 3 writes).
    return path + ": line '" + line + "' (after " + std::to_string(run.writes) + " writes)";
}

// Adapts the session to the two functions RunSettingScript expects. Both lambdas capture locals by
// reference, which holds because they are called only while RunSettingScript runs.
SettingTransfer SendSettingScript(BoardSession& session, std::istream& file) {
    SettingTransfer transfer;
    const Library& library = session.GetLibrary();
    bool interrupted = false;
    const auto write = [&](uint8_t slave, std::span<const uint8_t> bytes) {
        const CallOutcome call = session.Call([&] {
            return library.I2COneBlockWrite(slave, static_cast<uint32_t>(bytes.size()),
                                            kWriteOption, bytes.data());
        });
        // Overwritten by each write; as the first failing one ends the script, its reason is what
        // remains.
        transfer.failure = call.failure;
        interrupted = call.Interrupted();
        // A write that was not made fails too: the script ends there.
        return call.Ok() ? ZEP3D_OK : (call.result != ZEP3D_OK ? call.result : ZEP3D_ERR_DEVICE);
    };
    const auto pause = [&](std::chrono::milliseconds wait) { return session.Pause(wait); };
    transfer.run = RunSettingScript(file, write, pause);
    // RunSettingScript sees only a result code and reports an interrupted write as failed, so the
    // ending is corrected here. `result` and `failedLine` keep that write's details. An ended
    // pause already arrives as kStopped.
    if (transfer.run.ending == SettingRunOutcome::Ending::kWriteFailed && interrupted)
        transfer.run.ending = SettingRunOutcome::Ending::kStopped;
    return transfer;
}

files::ReadResult ReadSettingFile(const std::string& path) {
    return files::ReadBounded(path, kLargestSettingFile);
}

}  // namespace zep3d::client
