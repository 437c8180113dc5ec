// SPDX-License-Identifier: LGPL-2.1-or-later
// The boards here, as the host layer lists them.
#include "serve/board_watch.h"

#include "client/board.h"
#include "zep3d.h"

namespace zep3d::serve {

bool ListBoardsHere(std::vector<uint32_t>& boards) {
    uint32_t result = 0;
    const std::vector<client::ListedBoard> listed =
        client::ListBoards(client::LibraryPool::AllSlots(), result);
    if (result != ZEP3D_OK && result != ZEP3D_ERR_NO_DEVICE) return false;
    boards.clear();
    for (const client::ListedBoard& board : listed) boards.push_back(board.boardNumber);
    return true;
}

}  // namespace zep3d::serve
