// SPDX-License-Identifier: LGPL-2.1-or-later
// Status, frame state, parameter record and the placeholder exports of the command channel.
#include "api.h"
#include "command.h"

namespace zep3d::lib {

// Serves both GetStatus and the enumeration's probe. `seen` is filled after a failed exchange too,
// so the probe can report what came back, but it stays untouched when one of the two checks below
// refuses the call.
uint32_t QueryStatus(ZEP3D_STATUS* status, ProbeAnswer* seen) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!status) return ZEP3D_ERR_PARAMETER;
    CommandBlock block(wire::kGetStatus, 0);
    Response response(112);
    uint32_t result = Exchange(block, response, ResponseRule::kStatusQuery);
    if (result == ZEP3D_OK) response.CopyPayloadWords(status, 12);
    if (seen) {
        seen->result = result;
        seen->sentSequence = wire::LoadBe32(block.data() + wire::kCmdSequenceOffset);
        seen->code = wire::LoadBe32(response.data());
        seen->sequence = wire::LoadBe32(response.data() + 4);
        seen->status = response.Status();
        seen->payloadLength = response.PayloadLength();
        // `status` is written only on success; after a failure its BoardNo would be whatever the
        // caller had there, hence 0.
        seen->boardNumber = result == ZEP3D_OK ? status->BoardNo : 0;
    }
    return result;
}

}  // namespace zep3d::lib

namespace zep3d::lib::api {

uint32_t GetStatus(ZEP3D_STATUS* status) { return QueryStatus(status, nullptr); }

uint32_t GetStatus2(uint32_t* state) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!state) return ZEP3D_ERR_PARAMETER;
    CommandBlock block(wire::kGetStatus2, 0);
    Response response(68);
    uint32_t result = Exchange(block, response, ResponseRule::kStatusQuery);
    if (result != ZEP3D_OK) return result;
    *state = response.PayloadWord(0);
    return ZEP3D_OK;
}

uint32_t SetParam(ZEP3D_PARAM* param) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!param) return ZEP3D_ERR_PARAMETER;
    const uint32_t mask = param->Mask;
    // Accepts bits 0, 1, 2, 5 and 6 only: a mask of 0x08 or 0x10 is refused. A value is
    // range-checked only when its bit is set, yet all five values are sent.
    if (mask & ~0x67u) return ZEP3D_ERR_PARAMETER;
    if ((mask & 0x02) && param->Value2 > 1) return ZEP3D_ERR_PARAMETER;
    if ((mask & 0x04) && param->Value3 > 2) return ZEP3D_ERR_PARAMETER;
    if (mask & 0x20) {
        if (param->Value1 > 3) return ZEP3D_ERR_PARAMETER;
        // Changes the caller's struct, and the command sends the changed value: 3 becomes 1, while
        // 0, 1 and 2 become 0. A caller reusing the struct must set Value1 again, or the 1 turns
        // into 0.
        param->Value1 = param->Value1 == 3 ? 1 : 0;  // stays rewritten even if Value4 fails
        if (param->Value4 > 1) return ZEP3D_ERR_PARAMETER;
    }
    return SimpleCommand(wire::kSetParam, {param->Mask, param->Value1, param->Value2, param->Value3,
                                           param->Value4, param->Value5});
}

// Succeeds even before Init, unlike the two register calls below, which need a device record but
// send nothing to the board.
uint32_t SetRcvBuffer() { return ZEP3D_OK; }

uint32_t ReadReg() { return HasDeviceRecord() ? ZEP3D_OK : ZEP3D_ERR_NOT_INITIALIZED; }

uint32_t WriteReg() { return HasDeviceRecord() ? ZEP3D_OK : ZEP3D_ERR_NOT_INITIALIZED; }

}  // namespace zep3d::lib::api
