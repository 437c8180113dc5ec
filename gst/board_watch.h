// Keeps the element's board calls bounded and cancellable: the library has no time-outs, so a
// board that stops answering would hold a call for ever. A watcher thread aborts such a call with
// the build's bus reset, which fails every exchange pending on that board.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "client/library.h"

namespace zep3d::gst {

class BoardWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit BoardWatch(const client::Library& library);
    ~BoardWatch();
    BoardWatch(const BoardWatch&) = delete;
    BoardWatch& operator=(const BoardWatch&) = delete;

    // Watches the one call made while it lives: the call is aborted once `bound` has passed
    // (none: never for time), or once the watch is cancelled and the grace period has passed.
    // One call at a time.
    class Call {
    public:
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        // True when the watch aborted the call because its bound passed.
        bool TimedOut() const;

    private:
        friend class BoardWatch;
        explicit Call(BoardWatch& watch) : watch_(watch) {}
        BoardWatch& watch_;
    };
    [[nodiscard]] Call Watch(std::optional<std::chrono::milliseconds> bound);

    // Cancel ends pauses at once and aborts a call still running after the grace period (a
    // transfer in progress usually ends well before it, so the board stays in step). Resume
    // lets calls and pauses run again.
    void Cancel();
    void Resume();
    bool Cancelled() const;

    // Sleeps for `duration`; false (at once) when the watch is or becomes cancelled.
    bool Pause(Clock::duration duration);

private:
    void Run();
    void EndCall();

    const client::Library& library_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool cancelled_ = false;
    Clock::time_point cancelledAt_{};
    bool inCall_ = false;
    std::optional<Clock::time_point> deadline_;
    bool timedOut_ = false;
    std::thread watcher_;  // last: starts once every member it reads exists
};

}  // namespace zep3d::gst
