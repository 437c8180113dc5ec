// SPDX-License-Identifier: LGPL-2.1-or-later
// Any recorded memory: the walk stays inside it and every frame it gives ends with the JPEG
// end-of-image marker. The second bank starts half way, so both banks are walked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client/recorded_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> memory(data, size);
    for (const auto frame : zep3d::client::RecordedFrames(memory, size / 2)) {
        if (frame.empty()) continue;
        if (frame.data() < data || frame.data() + frame.size() > data + size) std::abort();
        if (frame.size() < 2 || frame[frame.size() - 2] != 0xFF || frame.back() != 0xD9)
            std::abort();
    }
    return 0;
}
