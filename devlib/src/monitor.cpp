// SPDX-License-Identifier: LGPL-2.1-or-later
// Monitor stream: start, stop, frame header and frame data.
#include "api.h"
#include "command.h"

namespace zep3d::lib::api {

uint32_t MonStart(const ZEP3D_MON_PARAM* param) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!param) return ZEP3D_ERR_PARAMETER;
    return SimpleCommand(wire::kMonStart,
                         {param->CutX, param->CutY, param->CutSizeW, param->CutSizeH});
}

uint32_t MonStop() {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    return SimpleCommand(wire::kMonStop);
}

uint32_t MonGetHeader(ZEP3D_FRAME_HEADER* header) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!header) return ZEP3D_ERR_PARAMETER;
    CommandBlock block(wire::kMonGetHeader, 0);
    Response response(wire::kHeaderSize + 512);
    uint32_t result = Exchange(block, response, ResponseRule::kRequiresPayload);
    if (result != ZEP3D_OK) return result;
    response.CopyPayloadWords(header, 10);  // only ten words, whatever the caller's buffer
    return ZEP3D_OK;
}

// The command only asks for the frame; its bytes follow in a separate read of the data pipes, so
// the two steps must stay in this order. Once the arguments pass, *got is 0 and stays 0 on any
// later failure.
uint32_t MonGetFrame(void* buffer, uint32_t size, uint32_t* got) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!buffer || size == 0 || !got) return ZEP3D_ERR_PARAMETER;
    *got = 0;
    uint32_t result = SimpleCommand(wire::kMonGetFrame);
    if (result != ZEP3D_OK) return result;
    uint32_t received = 0;
    // Fills the caller's buffer directly, in chunks of at most the pipe's max transfer size; a
    // short chunk normally ends the read. With size 40000 and a max transfer of 16384, chunks of
    // 16384 and 5000 give 21384.
    result = ReadData(Process().dataPipes, static_cast<uint8_t*>(buffer), size, received);
    if (result == ZEP3D_OK) *got = received;
    return result;
}

}  // namespace zep3d::lib::api
