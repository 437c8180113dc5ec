// SPDX-License-Identifier: LGPL-2.1-or-later
// Board work off the interpreter's thread. A stalled board holds a library call until a bus
// reset ends it, and only the interpreter's main thread can run Python's signal handlers: so
// the work runs on a thread of its own while the calling thread waits without the GIL and looks
// at the signals every kSignalPoll. Ctrl-C cancels the work (the call watchdog resets the bus,
// waits give up) and its KeyboardInterrupt is raised once the work has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace zep3d::python {

inline constexpr std::chrono::milliseconds kSignalPoll{20};

class BoardWorker {
public:
    BoardWorker();
    ~BoardWorker();
    BoardWorker(const BoardWorker&) = delete;
    BoardWorker& operator=(const BoardWorker&) = delete;

    // Runs `work` on the worker; the caller holds the GIL, which is released while it waits.
    // A signal handler's exception (pybind11::error_already_set) wins over the work's own.
    void Run(const std::function<void()>& work);
    // Whether the running work has been cancelled; read by the work's waits and the watchdog.
    bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // The turn Run takes, for work that runs on a thread without the GIL (a stream's reader):
    // while it is held, no other work of the board runs.
    std::unique_lock<std::mutex> TakeTurn() { return std::unique_lock(turn_); }

private:
    void Loop(std::stop_token stop);
    // Waits up to `limit` for the work to end; true when it has.
    bool AwaitDone(std::chrono::milliseconds limit);

    std::mutex turn_;  // one caller at a time (threads of the program may share a board)
    std::mutex mutex_;
    std::condition_variable_any changed_;
    const std::function<void()>* work_ = nullptr;
    bool done_ = true;
    std::exception_ptr failure_;
    std::atomic<bool> cancelled_{false};
    std::jthread thread_;  // last: starts after the members it uses
};

}  // namespace zep3d::python
