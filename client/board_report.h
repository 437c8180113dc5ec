// SPDX-License-Identifier: LGPL-2.1-or-later
// Everything a board's information shows, read in one place: the status record, the library's
// version text, the hardware and firmware versions as text, the board controller's information
// registers and, when asked for, whether the board gives each kind of USB descriptor. The tool's
// `info` and the Python module's Board.info show it, each in its own form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "client/board_session.h"

namespace zep3d::client {

// The kinds of USB descriptor a report reads, in the library's numbering (GetUSBDesc's kind).
inline constexpr std::array<const char*, 4> kDescriptorKinds = {"device", "configuration",
                                                                "interface", "strings"};

struct BoardReport {
    std::string libraryVersion;  // the library's version text (at most 255 characters)
    ZEP3D_STATUS status{};
    std::string hardwareVersion;  // the status words as versions show them
    std::string firmwareVersion;
    // The information registers' read; a board without them still has its status to show.
    uint32_t informationResult = ZEP3D_OK;
    std::string boardVersion;  // empty when the information registers are unreadable
    std::string pll;
    // Each descriptor kind's read result (ZEP3D_OK: the board gave it); read only when asked for.
    std::array<uint32_t, kDescriptorKinds.size()> descriptors{};

    bool HasInformation() const { return informationResult == ZEP3D_OK; }
};

struct ReportOutcome {
    enum class Ending { kDone, kStatusFailed, kInterrupted };
    Ending ending = Ending::kDone;
    CallOutcome status;  // the status read (kStatusFailed)
};

// Reads the report of the session's board, every board call watched: the status first (its
// failure ends the read), then the version text, the information registers and, with
// `descriptors`, each descriptor kind. An interruption or cancel ends the read (kInterrupted).
ReportOutcome ReadBoardReport(BoardSession& session, bool descriptors, BoardReport& report);

}  // namespace zep3d::client
