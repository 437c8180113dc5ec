// SPDX-License-Identifier: LGPL-2.1-or-later
// GPIO access: a port's value read or written through the board's command.
#include "api.h"
#include "command.h"

namespace zep3d::lib::api {

// Reads or writes one GPIO port with a single four-word command. The caller's `value` is replaced
// only when a read is accepted with a payload, and otherwise keeps its number.
uint32_t GpioAcc(uint32_t operation, uint32_t port, uint32_t* value) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!value || operation > ZEP3D_GPIO_WRITE) return ZEP3D_ERR_PARAMETER;
    const bool read = operation == ZEP3D_GPIO_READ;
    CommandBlock block(wire::kGpioAcc, 16);
    block.PutWord(0, operation);
    block.PutWord(4, port);
    block.PutWord(8, read ? 0 : *value);
    block.PutWord(12, 0);
    // The value read is payload word 2, so a read needs room behind the header.
    Response response(read ? 80 : 64);
    bool empty = false;
    uint32_t result = Exchange(block, response,
                               read ? ResponseRule::kOptionalPayload : ResponseRule::kPlain, &empty);
    if (result == ZEP3D_OK && read && !empty) *value = response.PayloadWord(2);
    return result;
}

}  // namespace zep3d::lib::api
