// SPDX-License-Identifier: LGPL-2.1-or-later
// One open board of the module: the host layer's board session on a build of its own, a worker
// thread that runs its calls, and failures turned into the module's exceptions.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/board_session.h"
#include "client/directory_hold.h"
#include "python/board_worker.h"

namespace zep3d::python {

using Milliseconds = std::chrono::milliseconds;
using client::DirectoryRequest;

struct ListedBoardInfo {
    uint32_t number;
    uint32_t position;
    client::InterfaceClass interfaceClass;
    bool inUse;
};

// The library reads its device directory from the environment when a build starts, so a process
// uses one directory (or one class view of it) while any board is open; asking for another one
// then is refused (ValueError).
std::vector<ListedBoardInfo> ListBoards(const DirectoryRequest& directory);

class BoardSession {
public:
    // Opens the board (by number, else by position, else position 0). Raises zep3d errors.
    BoardSession(const DirectoryRequest& directory, const client::BoardSelector& selector,
                 std::optional<Milliseconds> timeout);
    ~BoardSession();

    void Close();
    bool closed() const { return session_ == nullptr; }
    const client::Board& GetBoard() const;
    client::BoardSession& GetClientSession();
    client::InterfaceClass GetInterfaceClass() const { return interfaceClass_; }
    std::optional<Milliseconds> Timeout() const { return timeout_; }
    void SetTimeout(std::optional<Milliseconds> timeout);

    // Runs `work` on the board's worker (GIL held by the caller, released while it runs).
    void Work(const std::function<void(const client::Library&)>& work);

    // Inside work: one library call bounded by `limit` (else the board's time-out); a failure
    // throws BoardFailure naming `what` (or WorkCancelled after Ctrl-C).
    uint32_t Check(const std::string& what, const std::function<uint32_t()>& call);
    uint32_t Check(const std::string& what, const std::function<uint32_t()>& call,
                   std::optional<Milliseconds> limit);
    // Inside work: the same without the check.
    uint32_t Watched(const std::function<uint32_t()>& call, std::optional<Milliseconds> limit);
    // Inside work: throws what a failed call with `result` means.
    [[noreturn]] void Fail(const std::string& what, uint32_t result);
    // The same for a call whose failure is known already (a frame source's step).
    [[noreturn]] void Fail(const std::string& what, uint32_t result, client::FailureKind kind);
    bool Cancelled() const { return worker_.Cancelled(); }
    // Inside work: sleeps, ending early (false) when cancelled.
    bool Pause(Milliseconds pause) { return GetClientSession().Pause(pause); }

    // The picture type frames are read with: the one set through this module, else the one the
    // board's input mode bit gives (UYVY or UYVY-16). Inside work.
    int32_t PictureType();
    void RememberPictureType(int32_t type) { pictureType_ = type; }

    // Whether a frame stream runs on the board (one at a time).
    bool streaming = false;

private:
    void RunOnWorker(const std::function<void()>& work);

    BoardWorker worker_;  // first: the session's watchdog asks it whether work was cancelled
    std::unique_ptr<client::DirectoryHold> directory_;
    std::unique_ptr<client::BoardSession> session_;
    client::InterfaceClass interfaceClass_;
    std::optional<Milliseconds> timeout_;
    std::optional<int32_t> pictureType_;
};

}  // namespace zep3d::python
