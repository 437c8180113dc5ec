// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording message sink for tests.
#include "recording_message_sink.h"

namespace zep3d::viewer {

// Keeps a record of each message and can hold its box open, with one mutex guarding the records
// and the hold flag. Present adds the record and wakes WaitForBoxes before it waits itself, so a
// test can see a box that is still open. HoldBoxesOpen(false) or the dismiss request ends that
// wait.
std::vector<RecordingMessageSink::Record> RecordingMessageSink::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> RecordingMessageSink::Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const Record& record : records_) {
        texts.push_back(record.text);
    }
    return texts;
}

void RecordingMessageSink::Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

void RecordingMessageSink::HoldBoxesOpen(bool hold) {
    {
        std::lock_guard lock(mutex_);
        hold_ = hold;
    }
    changed_.notify_all();
}

void RecordingMessageSink::WaitForBoxes(std::size_t count) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return records_.size() >= count; });
}

void RecordingMessageSink::Present(const std::string& text, std::stop_token dismiss) {
    std::unique_lock lock(mutex_);
    records_.push_back({text, std::this_thread::get_id(), false});
    const std::size_t index = records_.size() - 1;
    changed_.notify_all();
    // Returns false when the wait ended because of the dismiss request.
    const bool released = changed_.wait(lock, dismiss, [&] { return !hold_; });
    // Uses the index because the wait releases the mutex, and another Present may then reallocate
    // the vector.
    records_[index].dismissed = !released;
}

}  // namespace zep3d::viewer
