// SPDX-License-Identifier: LGPL-2.1-or-later
// Frame timing and the frame buffers of the monitor stream.
#include "boardsim/model/monitor_stream.h"

#include <algorithm>

namespace zep3d::boardsim {
namespace {
// Buffers that may be in flight at once; beyond it a frame gets a fresh buffer.
constexpr size_t kPoolSize = 4;
}  // namespace

MonitorStream::MonitorStream(const Clock& clock, uint32_t fpsCentis, FramePattern& pattern)
    : clock_(clock), fpsCentis_(fpsCentis), pattern_(pattern) {}

void MonitorStream::Start(const FrameGeometry& geometry) {
    if (!(geometry == geometry_) || pool_.empty()) {
        geometry_ = geometry;
        pattern_.Prepare(geometry);
        pool_.clear();  // buffers still in flight stay alive with their transfers
    }
    running_ = true;
    start_ = clock_.Now();
    processed_ = 0;
    waiting_ = -1;
    dropped_ = 0;
}

void MonitorStream::Reset() {
    running_ = false;
    waiting_ = -1;
    dropped_ = 0;
}

void MonitorStream::Update(bool pictureAvailable) {
    if (!running_) return;
    auto elapsed = clock_.Now() - start_;
    if (elapsed.count() < 0) return;
    // Frames due = elapsed seconds times the frame rate; 128-bit to keep long runs exact.
    unsigned __int128 due = (unsigned __int128)elapsed.count() * fpsCentis_ / 100'000'000'000ull;
    uint64_t now = uint64_t(due);
    if (now <= processed_) return;
    uint64_t fresh = now - processed_;
    if (pictureAvailable) {
        if (waiting_ < 0) {
            waiting_ = int64_t(processed_ + 1);
            --fresh;
        }
        dropped_ += fresh;
    }
    processed_ = now;
}

uint32_t MonitorStream::TakeDropped() {
    uint32_t d = uint32_t(std::min<uint64_t>(dropped_, UINT32_MAX));
    dropped_ = 0;
    return d;
}

std::shared_ptr<FrameImage> MonitorStream::FreeBuffer() {
    for (auto& frame : pool_) {
        // Acquire pairs with the release of the last transfer that sent this buffer.
        if (frame->inFlight.load(std::memory_order_acquire) == 0) return frame;
    }
    auto frame = std::make_shared<FrameImage>();
    if (pool_.size() < kPoolSize) pool_.push_back(frame);
    return frame;
}

std::shared_ptr<FrameImage> MonitorStream::TakeFrame() {
    if (waiting_ < 0) return nullptr;
    auto frame = FreeBuffer();
    pattern_.Render(uint64_t(waiting_), *frame);
    waiting_ = -1;
    ++sent_;
    return frame;
}

}  // namespace zep3d::boardsim
