// SPDX-License-Identifier: LGPL-2.1-or-later
// Image downloads: announced on the command pipe, streamed on the data-out pipe.
#include "boardsim/model/update_state.h"

#include <algorithm>

#include "boardsim/model/checksum.h"
#include "wire/board_protocol.h"

namespace zep3d::boardsim {

void UpdateState::Announce(uint32_t word) {
    auto kind = ImageKind(word >> 30);
    ImageRecord& r = images_[size_t(kind)];
    uint32_t count = r.count + 1;
    r = ImageRecord{};
    r.announcedSize = word & 0x3FFFFFFF;
    r.count = count;
    expected_ = wire::RoundUp(r.announcedSize, 64);
    r.complete = expected_ == 0;
    if (r.complete) {
        pending_.reset();
    } else {
        pending_ = kind;
    }
}

size_t UpdateState::Consume(std::span<const uint8_t> bytes) {
    if (!pending_) return 0;
    ImageRecord& r = images_[size_t(*pending_)];
    size_t take = size_t(std::min<uint64_t>(bytes.size(), expected_ - r.received));
    // Only the announced bytes count; the fill to a multiple of 64 carries no meaning.
    uint64_t imageLeft = r.announcedSize > r.received ? r.announcedSize - r.received : 0;
    size_t imageBytes = size_t(std::min<uint64_t>(take, imageLeft));
    r.crc = Crc32Update(r.crc, bytes.data(), imageBytes);
    r.received += take;
    if (r.received == expected_) {
        r.complete = true;
        pending_.reset();
    }
    return take;
}

void UpdateState::SetPll(std::span<const uint8_t> parameters) {
    pll_.assign(parameters.begin(), parameters.end());
}

}  // namespace zep3d::boardsim
