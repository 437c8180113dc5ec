// SPDX-License-Identifier: LGPL-2.1-or-later
// Boards opened through the client layer over simulated boards: by number and position, absent
// and busy boards, one board per build, every build taken.
#include "client/board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "boardsim/simulator.h"

namespace zep3d::client {
namespace {

namespace sim = zep3d::boardsim;

// A board's place in the list becomes its position: {3, 5} puts board 3 at position 0 and board 5
// at position 1.
std::vector<sim::BoardConfig> Boards(std::initializer_list<uint32_t> numbers) {
    std::vector<sim::BoardConfig> boards;
    for (uint32_t number : numbers) {
        sim::BoardConfig board;
        board.number = number;
        boards.push_back(board);
    }
    return boards;
}

// The simulator is a fixture member, so it outlives the boards a test body holds in local
// variables.
class ClientBoard : public ::testing::Test {
protected:
    void Serve(std::initializer_list<uint32_t> numbers) {
        sim::SimulatorOptions options;
        options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
        options.boards = Boards(numbers);
        // The new simulator is built before the assignment destroys an earlier one, so a second
        // call in one test would have both alive for a moment.
        simulator_ = std::make_unique<sim::Simulator>(std::move(options));
    }
    std::unique_ptr<sim::Simulator> simulator_;
};

TEST_F(ClientBoard, OpensByNumberOrPositionAndGivesTheBuildBack) {
    Serve({3, 5});
    LibraryPool& pool = LibraryPool::AllSlots();
    uint32_t result = 0;
    {
        auto board = Board::Open(pool, {.boardNumber = 5}, result);
        ASSERT_NE(board, nullptr) << Describe(result);
        EXPECT_EQ(board->Position(), 1u);
        EXPECT_EQ(board->Name(), "board 5 (position 1)");
        EXPECT_EQ(board->GetLibrary().slot, 1);
        ZEP3D_STATUS status{};
        EXPECT_EQ(board->GetLibrary().GetStatus(&status), ZEP3D_OK);
        EXPECT_EQ(status.BoardNo, 5u);
        // One of the four builds is taken, which leaves three.
        EXPECT_EQ(pool.FreeCount(), 3u);

        // The same board again is in use; another one opens on the next build.
        EXPECT_EQ(Board::Open(pool, {.boardNumber = 5}, result), nullptr);
        EXPECT_EQ(result, ZEP3D_ERR_IN_USE);
        auto other = Board::Open(pool, {.position = 0}, result);
        ASSERT_NE(other, nullptr) << Describe(result);
        EXPECT_EQ(other->BoardNumber(), 3u);
        EXPECT_EQ(other->GetLibrary().slot, 2);
    }
    // Both boards closed at the end of the block. A count of four also shows that the refused
    // second open of board 5 kept no build.
    EXPECT_EQ(pool.FreeCount(), 4u);

    EXPECT_EQ(Board::Open(pool, {.boardNumber = 4}, result), nullptr);
    EXPECT_EQ(result, ZEP3D_ERR_NO_DEVICE);
    EXPECT_EQ(pool.FreeCount(), 4u);

    // The listing follows positions, not the order of opening. The size is asserted first because
    // the elements are indexed below.
    const std::vector<ListedBoard> listed = ListBoards(pool, result);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].boardNumber, 3u);
    EXPECT_EQ(listed[1].position, 1u);
}

TEST_F(ClientBoard, AFifthBoardFindsNoFreeBuild) {
    Serve({1, 2, 3, 4, 5});
    LibraryPool& pool = LibraryPool::AllSlots();
    // Holds the boards open, since each keeps its build until it is destroyed.
    std::vector<std::unique_ptr<Board>> open;
    uint32_t result = 0;
    for (uint32_t number = 1; number <= 4; ++number) {
        open.push_back(Board::Open(pool, {.boardNumber = number}, result));
        ASSERT_NE(open.back(), nullptr) << Describe(result);
    }
    EXPECT_EQ(Board::Open(pool, {.boardNumber = 5}, result), nullptr);
    // The same result as for a busy board, though nobody holds board 5: here the builds have run
    // out.
    EXPECT_EQ(result, ZEP3D_ERR_IN_USE);
    // Destroying board 4 frees its build, which board 5 then takes.
    open.pop_back();
    EXPECT_NE(Board::Open(pool, {.boardNumber = 5}, result), nullptr);
}

}  // namespace
}  // namespace zep3d::client
