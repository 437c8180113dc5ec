// SPDX-License-Identifier: LGPL-2.1-or-later
// A message service for tests: records each text and the thread that asked, answers at once.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "viewer/platform/message_service.h"

namespace zep3d::viewer {

class RecordingMessageSink final : public MessageService {
public:
    struct Record {
        std::string text;
        std::thread::id thread;
        bool dismissed = false;  // closed by the dismiss request, not by the operator
    };

    std::vector<Record> Records() const;
    std::vector<std::string> Texts() const;
    void Clear();

    // While held, a box stays open until it is dismissed or released: it stands for an operator
    // who has not clicked OK yet.
    void HoldBoxesOpen(bool hold);
    // Blocks until `count` boxes were asked for in total (including open ones).
    void WaitForBoxes(std::size_t count) const;

protected:
    void Present(const std::string& text, std::stop_token dismiss) override;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::vector<Record> records_;
    bool hold_ = false;
};

}  // namespace zep3d::viewer
