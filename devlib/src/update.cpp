// Firmware, FPGA and PLL updates: announce the image, then stream it on the data pipes.
#include <cstring>

#include "api.h"
#include "command.h"

namespace zep3d::lib::api {

namespace {
constexpr uint32_t kSizeLimit = 1u << 30;  // the two top bits of the announce word are the type
}

uint32_t imageUpdate(uint32_t announceWord, const uint8_t* image, uint32_t size) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!image || size >= kSizeLimit) return ZEP3D_ERR_PARAMETER;
    uint32_t result = simpleCommand(wire::kImageAnnounce, {announceWord});
    if (result != ZEP3D_OK) return result;
    return transact(process().dataPipes, image, size, nullptr, 0);
}

uint32_t firmwareUpdate(const uint8_t* image, uint32_t size) {
    return imageUpdate(size & 0x7FFFFFFF, image, size);
}

uint32_t fx3FirmUpdate(const uint8_t* image, uint32_t size) {
    return imageUpdate((size & 0x3FFFFFFF) | wire::kImageUsbFirmware, image, size);
}

uint32_t fpgaUpdate(const uint8_t* image, uint32_t size) {
    return imageUpdate(size | wire::kImageFpga, image, size);
}

uint32_t pllUpdate(const uint8_t* image, uint32_t size) {
    return imageUpdate(size | wire::kImagePll, image, size);
}

uint32_t pllSet(const ZEP3D_PLL_DATA* pll) {
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!pll || std::memcmp(pll->Signature, "PLL", 3) != 0) return ZEP3D_ERR_PARAMETER;
    CommandBlock block(wire::kPllSet, 40);
    block.putBytes(0, pll->SettingsWord, sizeof pll->SettingsWord);  // already in board order
    block.putWord(4, 12);
    block.putBytes(8, pll->Settings, sizeof pll->Settings);
    Response response(wire::kHeaderSize);
    return exchange(block, response, ResponseRule::Plain);
}

uint32_t reconfFpgaUpdate() { return ZEP3D_ERR_PARAMETER; }

}  // namespace zep3d::lib::api
