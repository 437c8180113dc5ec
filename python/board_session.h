// One open board of the module: a build of its own from the process's pool, a worker thread that
// runs its calls, and a call watchdog that bounds them by the time-out and ends them at Ctrl-C.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/board.h"
#include "client/call_watchdog.h"
#include "client/device_classes.h"
#include "python/board_worker.h"

namespace zep3d::python {

using Milliseconds = std::chrono::milliseconds;

// Where boards are looked for. The library reads its device directory from the environment
// when a build starts, so a process uses one directory (or one class view of it) while any
// board is open; asking for another one then is refused (ValueError).
struct DirectoryRequest {
    std::optional<std::string> deviceDir;
    std::optional<client::InterfaceClass> interfaceClass;
};

struct ListedBoardInfo {
    uint32_t number;
    uint32_t position;
    client::InterfaceClass interfaceClass;
    bool inUse;
};

std::vector<ListedBoardInfo> ListBoards(const DirectoryRequest& directory);

class BoardSession {
public:
    // Opens the board (by number, else by position, else position 0). Raises zep3d errors.
    BoardSession(const DirectoryRequest& directory, const client::BoardSelector& selector,
                 std::optional<Milliseconds> timeout);
    ~BoardSession();

    void Close();
    bool closed() const { return board_ == nullptr; }
    const client::Board& GetBoard() const;
    client::InterfaceClass GetInterfaceClass() const { return interfaceClass_; }
    std::optional<Milliseconds> Timeout() const { return timeout_; }
    void SetTimeout(std::optional<Milliseconds> timeout) { timeout_ = timeout; }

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
    bool Cancelled() const { return worker_.Cancelled(); }
    // Inside work: sleeps, ending early (false) when cancelled.
    bool Pause(Milliseconds pause) const;

    // The picture type frames are read with: the one set through this module, else the one the
    // board's input mode bit gives (UYVY or UYVY-16). Inside work.
    int32_t PictureType(const client::Library& library);
    void RememberPictureType(int32_t type) { pictureType_ = type; }

    // Whether a frame stream runs on the board (one at a time).
    bool streaming = false;

private:
    void RunOnWorker(const std::function<void()>& work);

    std::unique_ptr<client::CallWatchdog> watchdog_;
    std::unique_ptr<client::Board> board_;
    BoardWorker worker_;
    client::InterfaceClass interfaceClass_;
    std::optional<Milliseconds> timeout_;
    std::optional<int32_t> pictureType_;
};

}  // namespace zep3d::python
