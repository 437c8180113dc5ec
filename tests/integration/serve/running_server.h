// SPDX-License-Identifier: LGPL-2.1-or-later
// The server of the serve tests, run on a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "serve/options.h"
#include "serve/server.h"

namespace zep3d::serve::test {

// A server on a thread of its own, with what it said and logged.
class RunningServer {
public:
    // A failed start is recorded as a test failure and doesn't throw, so the object still exists,
    // with no thread running.
    explicit RunningServer(Options options, std::optional<std::string> password = std::nullopt)
        : server_(std::move(options), std::move(password),
                  Output{[this](const std::string& line) { Keep(said_, line); },
                         [this](const std::string& line) { Keep(logged_, line); }}) {
        // Set before Start, so no media can be made before the counter is listening.
        server_.SetMediaHook([this](GstElement*, uint32_t) { ++medias_; });
        std::string error;
        started_ = server_.Start(error);
        EXPECT_TRUE(started_) << error;
        if (started_) thread_ = std::thread([this] { server_.Run(); });
    }
    ~RunningServer() {
        // The join waits for Run to return, so Quit has to come first; Shutdown follows once no
        // thread is inside Run. After a failed start there is no thread to join.
        server_.Quit();
        if (thread_.joinable()) thread_.join();
        server_.Shutdown();
    }

    Server& Get() { return server_; }
    int Medias() const { return medias_; }
    std::vector<std::string> Said() { return Copy(said_); }
    std::vector<std::string> Logged() { return Copy(logged_); }
    bool Mounted(uint32_t board) {
        const std::vector<uint32_t> mounts = server_.Mounts();
        return std::find(mounts.begin(), mounts.end(), board) != mounts.end();
    }

private:
    void Keep(std::vector<std::string>& lines, const std::string& line) {
        std::lock_guard lock(mutex_);
        lines.push_back(line);
    }
    // The copy is made before the lock is released, so a test can walk the result while the server
    // appends more lines.
    std::vector<std::string> Copy(const std::vector<std::string>& lines) {
        std::lock_guard lock(mutex_);
        return lines;
    }

    // The members down to medias_ stay declared ahead of server_: its callbacks use them, so they
    // must be built before it and destroyed after it.
    std::mutex mutex_;
    std::vector<std::string> said_;
    std::vector<std::string> logged_;
    std::atomic<int> medias_{0};
    Server server_;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace zep3d::serve::test
