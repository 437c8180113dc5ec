// SPDX-License-Identifier: LGPL-2.1-or-later
// Firmware, FPGA and PLL updates: announce the image, then stream it on the data pipes.
#include <cstring>

#include "api.h"
#include "command.h"

namespace zep3d::lib::api {

namespace {
constexpr uint32_t kSizeLimit = 1u << 30;  // the two top bits of the announce word are the type
}

uint32_t ImageUpdate(uint32_t announceWord, const uint8_t* image, uint32_t size) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!image || size >= kSizeLimit) return ZEP3D_ERR_PARAMETER;
    uint32_t result = SimpleCommand(wire::kImageAnnounce, {announceWord});
    if (result != ZEP3D_OK) return result;
    return Transact(Process().dataPipes, image, size, nullptr, 0);
}

uint32_t FirmwareUpdate(const uint8_t* image, uint32_t size) {
    return ImageUpdate(size & 0x7FFFFFFF, image, size);
}

uint32_t Fx3FirmUpdate(const uint8_t* image, uint32_t size) {
    return ImageUpdate((size & 0x3FFFFFFF) | wire::kImageUsbFirmware, image, size);
}

uint32_t FpgaUpdate(const uint8_t* image, uint32_t size) {
    return ImageUpdate(size | wire::kImageFpga, image, size);
}

uint32_t PllUpdate(const uint8_t* image, uint32_t size) {
    return ImageUpdate(size | wire::kImagePll, image, size);
}

uint32_t PllSet(const ZEP3D_PLL_DATA* pll) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!pll || std::memcmp(pll->Signature, "PLL", 3) != 0) return ZEP3D_ERR_PARAMETER;
    CommandBlock block(wire::kPllSet, 40);
    block.PutBytes(0, pll->SettingsWord, sizeof pll->SettingsWord);  // already in board order
    block.PutWord(4, 12);
    block.PutBytes(8, pll->Settings, sizeof pll->Settings);
    Response response(wire::kHeaderSize);
    return Exchange(block, response, ResponseRule::kPlain);
}

uint32_t ReconfFpgaUpdate() { return ZEP3D_ERR_PARAMETER; }

}  // namespace zep3d::lib::api
