// SPDX-License-Identifier: LGPL-2.1-or-later
// Faults the board can be told to show: refused or empty answers, bad headers and frames, stalls.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "wire/board_protocol.h"

namespace zep3d::boardsim {

// Status words the board answers with (the wire's).
namespace board_status = wire::board_status;

// A one-shot fault on the next command with `code`.
struct CommandFault {
    enum class Kind { kRefuse, kEmptyPayload };
    Kind kind = Kind::kRefuse;
    uint32_t code = 0;
    uint32_t status = 0;  // for Refuse
};

// A frame that does not have the length its header announces: the board sends `bytes` fewer of
// its bytes, or all of them followed by `bytes` of stale memory.
struct FrameLengthFault {
    enum class Kind { kShort, kLong };
    Kind kind = Kind::kShort;
    uint32_t bytes = 0;
};

// Frame length faults waiting at most; more are not taken.
inline constexpr size_t kMaxPendingFrameFaults = 64;

struct FaultSwitches {
    std::vector<CommandFault> commands;  // applied in order, each once
    bool zeroHeader = false;             // next frame header: width and height 0
    // The next frames, one fault each in the order given: a frame is short or long, never both
    // (a short frame made up with stale bytes would have the announced length).
    std::deque<FrameLengthFault> frameLengths;
    bool stallInFrame = false;           // next frame: the board stalls half way
};

}  // namespace zep3d::boardsim
