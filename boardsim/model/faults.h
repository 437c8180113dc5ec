// Faults the board can be told to show: refused or empty answers, bad headers and frames, stalls.
#pragma once

#include <cstdint>
#include <vector>

namespace zep3d::boardsim {

// Status words the board answers with.
namespace board_status {
inline constexpr uint32_t kSuccess = 1;
inline constexpr uint32_t kUnknownCommand = 0x10;  // unknown code or a malformed block
inline constexpr uint32_t kNack = 0x11;            // no I2C device answered
inline constexpr uint32_t kNoData = 0x12;          // no frame waiting, nothing recorded
inline constexpr uint32_t kBadParameter = 0x14;    // parameters missing or out of range
}  // namespace board_status

// A one-shot fault on the next command with `code`.
struct CommandFault {
    enum class Kind { Refuse, EmptyPayload };
    Kind kind = Kind::Refuse;
    uint32_t code = 0;
    uint32_t status = 0;  // for Refuse
};

struct FaultSwitches {
    std::vector<CommandFault> commands;  // applied in order, each once
    bool zeroHeader = false;             // next frame header: width and height 0
    uint32_t shortFrameBy = 0;           // next frame: this many bytes fewer than announced
    uint32_t longFrameBy = 0;            // next frame: this many bytes more
    bool stallInFrame = false;           // next frame: the board stalls half way
};

}  // namespace zep3d::boardsim
