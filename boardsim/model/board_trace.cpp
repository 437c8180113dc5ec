// SPDX-License-Identifier: LGPL-2.1-or-later
// The board's event ring and its text.
#include "boardsim/model/board_trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace zep3d::boardsim {

// Keeps the latest board events in a fixed ring and turns them into text. Note writes to slot
// noted_ % size and then raises noted_, the count of all events so far, so in a full ring the new
// entry replaces the oldest; Describe works back from the same counter. What a to d mean depends
// on the event, so the values passed to Note must match that event's format in Describe. Times
// come from the steady clock and are not wall-clock times.
void BoardTrace::Note(Event event, uint32_t peer, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    ring_[noted_ % ring_.size()] = Entry{nanos, event, peer, a, b, c, d};
    ++noted_;
}

std::string BoardTrace::Describe(size_t count) const {
    // Keeps the loop off slots that were not yet written or are already overwritten: after 5
    // events, a request for 160 gives at most 5.
    count = std::min<uint64_t>({count, noted_, ring_.size()});
    std::string text;
    char line[160];
    // Oldest first: with noted_ at 300 and count at 160, entries 140 to 299 are printed.
    for (uint64_t i = noted_ - count; i < noted_; ++i) {
        const Entry& e = ring_[i % ring_.size()];
        const double seconds = double(e.nanos) / 1e9;
        int n = std::snprintf(line, sizeof line, "%.4f pid %u: ", seconds, e.peer);
        // The event text follows the prefix in the same buffer, and snprintf cuts it at the room
        // left.
        const size_t room = sizeof line - size_t(n);
        char* rest = line + n;
        switch (e.event) {
            case Event::kWrite:
                std::snprintf(rest, room, "write 0x%02x %u bytes", e.a, e.b);
                break;
            case Event::kRead:
                std::snprintf(rest, room, "read 0x%02x asked %u got %u", e.a, e.b, e.c);
                break;
            case Event::kFailed:
                std::snprintf(rest, room, "exchange 0x%x failed, error %u", e.a, e.b);
                break;
            case Event::kExecuted:
                std::snprintf(rest, room, "command 0x%x seq %u: status 0x%x, %u bytes queued", e.a,
                              e.b, e.c, e.d);
                break;
            case Event::kHeld:
                std::snprintf(rest, room, "command 0x%x seq %u held (stalled)", e.a, e.b);
                break;
            case Event::kReleased:
                std::snprintf(rest, room, "released, %u held commands run", e.a);
                break;
            case Event::kBusReset:
                std::snprintf(rest, room,
                              "bus reset: dropped %u command-in and %u data-in transfers, %u held, "
                              "%u partial bytes",
                              e.a, e.b, e.c, e.d);
                break;
            case Event::kPowerOn:
                std::snprintf(rest, room, "power on");
                break;
            case Event::kUnplug:
                std::snprintf(rest, room, "unplugged");
                break;
            case Event::kPlug:
                std::snprintf(rest, room, "plugged");
                break;
        }
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace zep3d::boardsim
