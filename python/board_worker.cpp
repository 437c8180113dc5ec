// SPDX-License-Identifier: LGPL-2.1-or-later
// The board worker thread.
#include "python/board_worker.h"

#include <pybind11/pybind11.h>

namespace zep3d::python {

namespace py = pybind11;

// Runs one piece of work at a time on a thread of its own while the caller waits and watches for
// Python signals. Run publishes a pointer to the work under mutex_, Loop executes it and reports
// done_ and any exception, and changed_ wakes both sides. turn_ lines up callers, so the single
// work_ slot is not overwritten.
BoardWorker::BoardWorker() : thread_([this](std::stop_token stop) { Loop(stop); }) {}

// Work already running is finished first: thread_ is the last member, so it is joined before the
// mutexes it uses are destroyed.
BoardWorker::~BoardWorker() {
    thread_.request_stop();
    changed_.notify_all();
}

void BoardWorker::Loop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return work_ != nullptr; })) {
        const std::function<void()>* work = work_;
        // Unlocked while the work runs, so AwaitDone can time out and let Run look at signals.
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*work)();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        work_ = nullptr;
        failure_ = failure;
        done_ = true;
        changed_.notify_all();
    }
}

bool BoardWorker::AwaitDone(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return done_; });
}

void BoardWorker::Run(const std::function<void()>& work) {
    std::unique_lock turn(turn_, std::try_to_lock);
    if (!turn.owns_lock()) {
        py::gil_scoped_release release;  // the holder needs the GIL to finish
        turn.lock();
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared before the work is published, or an earlier Ctrl-C would cancel this one too.
        cancelled_.store(false, std::memory_order_release);
        failure_ = nullptr;
        done_ = false;
        work_ = &work;
    }
    changed_.notify_all();
    for (;;) {
        bool done = false;
        {
            py::gil_scoped_release release;
            done = AwaitDone(kSignalPoll);
        }
        if (done) break;
        if (PyErr_CheckSignals() != 0) {
            // The handler raised (Ctrl-C): end the work, then let its exception through.
            py::error_already_set interrupted;
            cancelled_.store(true, std::memory_order_release);
            {
                py::gil_scoped_release release;
                // The worker still uses the caller's work and its captured locals, so Run must not
                // leave before it has ended.
                while (!AwaitDone(kSignalPoll)) {
                }
            }
            throw interrupted;
        }
    }
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zep3d::python
