// SPDX-License-Identifier: LGPL-2.1-or-later
// Encodes a packed 4:2:2 picture as a baseline JPEG file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "boardsim/model/board_config.h"

namespace zep3d::boardsim {

// Empty result when the encoder reports an error.
std::optional<std::vector<uint8_t>> EncodeJpeg(const std::vector<uint8_t>& packed, uint32_t width,
                                               uint32_t height, PixelLayout layout,
                                               int quality = 85);

}  // namespace zep3d::boardsim
