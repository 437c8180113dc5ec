// SPDX-License-Identifier: LGPL-2.1-or-later
// USB descriptor reads through the driver: the device, configuration and string descriptors.
#include <algorithm>
#include <vector>

#include "api.h"
#include "command.h"

namespace zep3d::lib::api {

// Asks the driver for one kind of USB descriptor and reports only whether the driver answered: the
// bytes land in a local buffer that is dropped on return. Device and configuration descriptors
// take one exchange each, strings a loop over the indexes. A failed exchange ends the call with
// the record's system error merged into the result.
uint32_t GetUsbDesc(uint32_t kind) {
    ProcessState& p = Process();
    if (!p.device) return ZEP3D_ERR_NOT_INITIALIZED;
    if (kind > ZEP3D_DESC_STRINGS) return ZEP3D_ERR_PARAMETER;
    static constexpr uint32_t codes[] = {wire::driver::kGetDeviceDescriptor,
                                         wire::driver::kGetConfigDescriptor,
                                         wire::driver::kGetInterfaceInfo};
    std::vector<uint8_t> scratch(wire::driver::kDescriptorMax);
    if (kind != ZEP3D_DESC_STRINGS) {
        uint32_t size = kind == ZEP3D_DESC_DEVICE ? wire::driver::kDeviceDescriptorSize
                                                  : wire::driver::kDescriptorMax;
        if (!ControlExchange(*p.device, codes[kind], nullptr, 0, scratch.data(), size))
            return ZEP3D_ERR_DEVICE | p.device->lastError;
        return ZEP3D_OK;
    }
    // The counter is wider than the index byte so that the loop can end after 255; a uint8_t would
    // wrap to 0 and never stop.
    for (uint32_t index = 0; index <= 255; ++index) {
        std::fill(scratch.begin(), scratch.end(), 0);
        uint8_t request[4] = {static_cast<uint8_t>(index), 0, 0, 0};  // index, fill, language 0
        if (!ControlExchange(*p.device, wire::driver::kGetStringDescriptor, request, sizeof request,
                             scratch.data(), wire::driver::kDescriptorMax))
            return ZEP3D_ERR_DEVICE | p.device->lastError;
        if (p.device->byteCount == 0 || scratch[0] == 0) break;
    }
    return ZEP3D_OK;
}

}  // namespace zep3d::lib::api
