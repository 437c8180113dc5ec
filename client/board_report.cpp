// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading a board's report.
#include "client/board_report.h"

#include <span>

#include "client/board_information.h"
#include "client/register_text.h"

namespace zep3d::client {

// Gathers a board's report through the session's watched calls, one part after another, so an
// interruption can end it between parts. Only a failed status read or an interruption stops it
// early; `report` then keeps what was filled in so far, and `outcome.ending` tells the caller
// which it was.
ReportOutcome ReadBoardReport(BoardSession& session, bool descriptors, BoardReport& report) {
    using Ending = ReportOutcome::Ending;
    const Library& library = session.GetLibrary();
    ReportOutcome outcome;
    outcome.status = session.Call([&] { return library.GetStatus(&report.status); });
    if (!outcome.status.Ok()) {
        outcome.ending = outcome.status.Interrupted() ? Ending::kInterrupted : Ending::kStatusFailed;
        return outcome;
    }
    report.hardwareVersion = FormatVersion(report.status.HwVersion);
    report.firmwareVersion = FormatVersion(report.status.FwVersion);

    std::array<char, 256> version{};
    (void)library.GetVersion(version.data());  // a buffer of 256 bytes cannot be refused
    // Ends the text even if the library fills all 256 bytes, so at most 255 characters are copied
    // below.
    version.back() = '\0';
    report.libraryVersion = version.data();

    BoardInformation information;
    report.informationResult = session.Watched([&] {
        return ReadBoardInformation(
            [&](uint8_t slave, uint8_t reg, std::span<uint8_t> bytes) {
                return ReadRegisterBlock(library, slave, reg, bytes);
            },
            information);
    });
    report.boardVersion = information.boardVersion;
    report.pll = information.pll;
    // Asked of the session rather than the read's result, since a refused or timed-out information
    // read must not end the report.
    if (session.Interrupted()) {
        outcome.ending = Ending::kInterrupted;
        return outcome;
    }

    if (descriptors) {
        for (uint32_t kind = 0; kind < report.descriptors.size(); ++kind) {
            const CallOutcome read = session.Call([&] { return library.GetUSBDesc(kind); });
            if (read.Interrupted()) {
                outcome.ending = Ending::kInterrupted;
                return outcome;
            }
            // A refusal or a time-out is kept as this kind's result, and the loop goes on to the
            // next kind.
            report.descriptors[kind] = read.result;
        }
    }
    return outcome;
}

}  // namespace zep3d::client
