// SPDX-License-Identifier: LGPL-2.1-or-later
#include "board_asker.h"

#include <array>

#include "client/board.h"
#include "client/register_block.h"

namespace zep3d::client::test {
namespace {

using Clock = std::chrono::steady_clock;

// Only the first call stores its text, because the post-increment tests the old count; three
// failures leave wrong at 3 and first describing the earliest.
void Wrong(Answers& answers, const std::string& what) {
    if (answers.wrong++ == 0) answers.first = what;
}

// The listed id of board `board`, or nothing.
bool Listed(const Library& library, uint32_t board, uint32_t& id) {
    std::array<uint32_t, 8> ids{};
    uint32_t count = ids.size();
    if (library.EnumDevice(ZEP3D_MODE_1, &count, ids.data()) != ZEP3D_OK) return false;
    // Bounding k by the array size as well keeps a reported count above 8 from reading past ids.
    for (uint32_t k = 0; k < count && k < ids.size(); ++k) {
        // The upper 16 bits are compared with the board number, so board 2 matches 0x00020000 to
        // 0x0002FFFF.
        if ((ids[k] >> 16) == board) {
            id = ids[k];
            return true;
        }
    }
    return false;
}

}  // namespace

Answers Ask(const Library& library, Question question, uint32_t board,
            std::chrono::milliseconds duration) {
    Answers answers;
    if (library.Init() == nullptr) {
        Wrong(answers, "Init failed");
        return answers;
    }
    // The deadline is set before the board is listed and opened, so that time comes out of
    // duration; a slow open can leave asked at 0.
    const auto until = Clock::now() + duration;
    uint32_t id = 0;
    if (question == Question::kListing) {
        while (Clock::now() < until) {
            ++answers.asked;
            if (!Listed(library, board, id)) Wrong(answers, "the board is missing from a listing");
        }
        library.End();
        return answers;
    }
    if (!Listed(library, board, id)) {
        // Setup failures raise wrong but not asked, so the result here is asked 0, wrong 1.
        Wrong(answers, "the board is not listed");
        library.End();
        return answers;
    }
    library.DeviceSelect(id);
    if (const uint32_t opened = library.Open(ZEP3D_MODE_2); opened != ZEP3D_OK) {
        Wrong(answers, "opening in mode 2: " + Describe(opened));
        library.End();
        return answers;
    }
    const std::vector<uint8_t> address = RegisterAddressBytes(kSensorRegister, true);
    while (Clock::now() < until) {
        ++answers.asked;
        if (question == Question::kStatus) {
            ZEP3D_STATUS status{};
            const uint32_t result = library.GetStatus(&status);
            if (result != ZEP3D_OK) {
                Wrong(answers, "status: " + Describe(result));
            } else if (status.BoardNo != board) {
                Wrong(answers, "status of board " + std::to_string(status.BoardNo));
            }
        } else {
            // Starting at 0, which differs from kSensorValue, makes a read that reports success
            // without filling the byte count as wrong.
            uint8_t value = 0;
            const uint32_t result =
                ReadRegisters(library, kSensorSlave, address, std::span(&value, 1));
            if (result != ZEP3D_OK) {
                Wrong(answers, "register read: " + Describe(result));
            } else if (value != kSensorValue) {
                Wrong(answers, "register read " + std::to_string(value));
            }
        }
    }
    // Teardown mirrors the setup in reverse: open, select, Init.
    library.Close(ZEP3D_MODE_2);
    library.DeviceRelease();
    library.End();
    return answers;
}

}  // namespace zep3d::client::test
