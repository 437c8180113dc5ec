// Opening the board an element asks for: through a free library build of this process, in the
// process's one device directory, with a failure told in a sentence that names the board.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/board.h"

namespace zep3d::gst {

enum class BoardClass { kAny, kPrimary, kSinglePair };

struct BoardRequest {
    std::optional<uint32_t> boardNumber;  // none: the board at `position`
    uint32_t position = 0;
    BoardClass boardClass = BoardClass::kAny;
    std::string deviceDir;  // empty: the library's own choice
};

enum class OpenFailure { kNotFound, kBusy, kSettings, kFailed };

// An open board; closing it gives its build back to the process.
class OpenedBoard {
public:
    OpenedBoard(std::unique_ptr<client::Board> board) : board_(std::move(board)) {}
    ~OpenedBoard();
    OpenedBoard(const OpenedBoard&) = delete;
    OpenedBoard& operator=(const OpenedBoard&) = delete;

    client::Board& GetBoard() { return *board_; }

private:
    std::unique_ptr<client::Board> board_;
};

// The library reads its device directory from the process environment, and each build keys
// its board table by the directory it saw first: so every element of a process uses one
// directory. An element asking for another one while boards are open is refused.
std::unique_ptr<OpenedBoard> OpenBoard(const BoardRequest& request, std::string& message,
                                       OpenFailure& failure);

}  // namespace zep3d::gst
