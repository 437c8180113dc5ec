// The four slot bindings: each slot's export table and texts, fixed at compile time.
#define ZEP3D_ALL_SLOTS
#include <array>

#include "channel/channel_exports.h"

namespace zep {
namespace {

#define ZEP_SLOT_EXPORTS(n)                                                                        \
    ChannelExports {                                                                               \
        ZEP3D##n##_Init, ZEP3D##n##_End, ZEP3D##n##_EnumDevice, ZEP3D##n##_DeviceSelect,           \
            ZEP3D##n##_DeviceRelease, ZEP3D##n##_Open, ZEP3D##n##_Close, ZEP3D##n##_SetParam,      \
            ZEP3D##n##_GetStatus, ZEP3D##n##_GetStatus2, ZEP3D##n##_BusReset, ZEP3D##n##_MonStart, \
            ZEP3D##n##_MonStop, ZEP3D##n##_MonGetHeader, ZEP3D##n##_MonGetFrame,                   \
            ZEP3D##n##_I2COneBlockWrite, ZEP3D##n##_I2COneBlockRead                                \
    }

constexpr std::array<ChannelExports, 4> kExports = {ZEP_SLOT_EXPORTS(1), ZEP_SLOT_EXPORTS(2),
                                                    ZEP_SLOT_EXPORTS(3), ZEP_SLOT_EXPORTS(4)};

}  // namespace

const SlotBinding& BindingOfSlot(int slot) {
    // Built on first use: the process-wide controllers ask for it during static initialisation.
    static const std::array<SlotBinding, 4> bindings = {{
        {kExports[0], TextsOfSlot(1)},
        {kExports[1], TextsOfSlot(2)},
        {kExports[2], TextsOfSlot(3)},
        {kExports[3], TextsOfSlot(4)},
    }};
    const int index = (slot >= 1 && slot <= 4) ? slot - 1 : 0;
    return bindings[index];
}

}  // namespace zep
