// SPDX-License-Identifier: LGPL-2.1-or-later
// A board's recent history, to explain a failure after the fact: what hosts wrote to and read
// from its pipes (and which process did), which commands ran and what they answered, stalls,
// bus resets and replugs. A fixed ring: noting an event is a few stores and never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zep3d::boardsim {

class BoardTrace {
public:
    enum class Event : uint8_t {
        kWrite,     // a = endpoint, b = bytes
        kRead,      // a = endpoint, b = bytes asked, c = bytes given
        kFailed,    // a = driver code, b = system error
        kExecuted,  // a = command code, b = sequence, c = status, d = answer bytes
        kHeld,      // a = command code, b = sequence (the board stalls)
        kReleased,  // a = held commands run now
        kBusReset,  // a = command-in transfers dropped, b = data-in transfers, c = held, d =
                    // partial
        kPowerOn,
        kUnplug,
        kPlug,
    };

    // `peer`: the process on the other end of the connection, 0 when unknown.
    void Note(Event event, uint32_t peer, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0,
              uint32_t d = 0);
    // The last `count` events, oldest first, one line each, times in seconds of the steady
    // clock (the same clock as the soak's and the probe's).
    std::string Describe(size_t count) const;

private:
    struct Entry {
        int64_t nanos = 0;
        Event event = Event::kWrite;
        uint32_t peer = 0, a = 0, b = 0, c = 0, d = 0;
    };
    std::array<Entry, 256> ring_{};
    uint64_t noted_ = 0;
};

}  // namespace zep3d::boardsim
