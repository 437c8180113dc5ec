// SPDX-License-Identifier: LGPL-2.1-or-later
// Asks a board about itself over and over through one library build, as a second program does
// beside the one that streams it: status records, sensor register reads (open in mode 2, the
// mode the streamer leaves free), or listings. Every answer is checked.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "client/library.h"

namespace zep3d::client::test {

enum class Question { kStatus, kRegister, kListing };

// The sensor register the asker reads, and the value the test writes there first.
inline constexpr uint32_t kSensorSlave = 0x3C;
inline constexpr uint16_t kSensorRegister = 0x3008;
inline constexpr uint8_t kSensorValue = 0x5A;

struct Answers {
    int asked = 0;
    int wrong = 0;      // a failed call, or an answer that is not the board's
    std::string first;  // what the first wrong one was
};

// Asks board `board` for `duration` through `library`.
Answers Ask(const Library& library, Question question, uint32_t board,
            std::chrono::milliseconds duration);

}  // namespace zep3d::client::test
