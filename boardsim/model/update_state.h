// SPDX-License-Identifier: LGPL-2.1-or-later
// Image downloads (firmware, USB-controller firmware, FPGA, PLL) and the PLL settings: the board
// keeps no image, only what proves which bytes arrived (type, size, byte count, CRC-32).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zep3d::boardsim {

enum class ImageKind { kFirmware = 0, kUsbFirmware = 1, kFpga = 2, kPll = 3 };

struct ImageRecord {
    uint32_t announcedSize = 0;  // image bytes (without the fill to 64)
    uint64_t received = 0;       // wire bytes received so far, fill included
    uint32_t crc = 0;            // CRC-32 of the image bytes received
    bool complete = false;
    uint32_t count = 0;  // downloads of this kind announced
};

class UpdateState {
public:
    void Announce(uint32_t word);
    bool ExpectingImage() const { return pending_.has_value(); }
    // Takes bytes of the data-out stream; returns how many belonged to the image.
    size_t Consume(std::span<const uint8_t> bytes);
    void Abandon() { pending_.reset(); }

    // The last image of a kind (empty record if none was announced).
    const ImageRecord& Image(ImageKind kind) const { return images_[size_t(kind)]; }
    void SetPll(std::span<const uint8_t> parameters);
    const std::vector<uint8_t>& PllSettings() const { return pll_; }

private:
    std::array<ImageRecord, 4> images_{};
    std::optional<ImageKind> pending_;
    uint64_t expected_ = 0;  // wire bytes of the pending image
    std::vector<uint8_t> pll_;
};

}  // namespace zep3d::boardsim
