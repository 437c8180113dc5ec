// The board watch: bounded, cancellable library calls.
#include "board_watch.h"

namespace zep3d::gst {
namespace {

using namespace std::chrono_literals;

// A call still running this long after a cancel is taken to be stuck.
constexpr auto kCancelGrace = 200ms;
// A stuck call is reset again at this pace until it returns (a reset may land just before the
// call reaches the board).
constexpr auto kResetPeriod = 100ms;

}  // namespace

BoardWatch::BoardWatch(const client::Library& library)
    : library_(library), watcher_([this] { Run(); }) {}

BoardWatch::~BoardWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    watcher_.join();
}

BoardWatch::Call BoardWatch::Watch(std::optional<std::chrono::milliseconds> bound) {
    {
        std::lock_guard lock(mutex_);
        inCall_ = true;
        timedOut_ = false;
        deadline_.reset();
        if (bound) deadline_ = Clock::now() + *bound;
    }
    if (bound) changed_.notify_all();  // the watcher sleeps until the deadline
    return Call(*this);
}

BoardWatch::Call::~Call() { watch_.EndCall(); }

bool BoardWatch::Call::TimedOut() const {
    std::lock_guard lock(watch_.mutex_);
    return watch_.timedOut_;
}

void BoardWatch::EndCall() {
    std::lock_guard lock(mutex_);
    inCall_ = false;
    deadline_.reset();
}

void BoardWatch::Cancel() {
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) cancelledAt_ = Clock::now();
        cancelled_ = true;
    }
    changed_.notify_all();
}

void BoardWatch::Resume() {
    std::lock_guard lock(mutex_);
    cancelled_ = false;
}

bool BoardWatch::Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool BoardWatch::Pause(Clock::duration duration) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [this] { return cancelled_ || stopping_; });
    return !cancelled_;
}

void BoardWatch::Run() {
    std::unique_lock lock(mutex_);
    std::optional<Clock::time_point> nextReset;
    while (!stopping_) {
        // When the call in progress is due to be aborted, if ever.
        std::optional<Clock::time_point> due;
        bool byBound = false;
        if (inCall_) {
            if (deadline_) {
                due = deadline_;
                byBound = true;
            }
            if (cancelled_ && (!due || cancelledAt_ + kCancelGrace < *due)) {
                due = cancelledAt_ + kCancelGrace;
                byBound = false;
            }
            if (due && nextReset && *nextReset > *due) due = nextReset;
        } else {
            nextReset.reset();
        }
        if (!due) {
            changed_.wait(lock);
            continue;
        }
        if (Clock::now() < *due) {
            changed_.wait_until(lock, *due);
            continue;
        }
        if (byBound) timedOut_ = true;
        nextReset = Clock::now() + kResetPeriod;
        lock.unlock();
        // The bus reset takes no lock that the stuck call holds: it is the call that frees a
        // transfer pending on a board that stopped answering. Its own result says nothing.
        (void)library_.BusReset();
        lock.lock();
    }
}

}  // namespace zep3d::gst
