// The library entry points a channel controller calls, as one table per slot build.
#pragma once

#include <cstdint>

#include "zep3d.h"

namespace zep {

// One slot's library build seen by its controller: the 17 exports the viewer uses. The real
// tables are filled at compile time from the ZEP3D<n>_ exports (slot_binding.cpp); tests fill
// one with fakes.
struct ChannelExports {
    void* (*Init)();
    void (*End)();
    uint32_t (*EnumDevice)(uint32_t mode, uint32_t* count, uint32_t* ids);
    uint32_t (*DeviceSelect)(uint32_t id);
    void (*DeviceRelease)();
    uint32_t (*Open)(uint32_t mode);
    uint32_t (*Close)(uint32_t mode);
    uint32_t (*SetParam)(ZEP3D_PARAM* param);
    uint32_t (*GetStatus)(ZEP3D_STATUS* status);
    uint32_t (*GetStatus2)(uint32_t* state);
    uint32_t (*BusReset)();
    uint32_t (*MonStart)(const ZEP3D_MON_PARAM* param);
    uint32_t (*MonStop)();
    uint32_t (*MonGetHeader)(ZEP3D_FRAME_HEADER* header);
    uint32_t (*MonGetFrame)(void* buffer, uint32_t size, uint32_t* got);
    uint32_t (*I2COneBlockWrite)(uint32_t slave, uint32_t length, uint32_t options,
                                 const uint8_t* data);
    uint32_t (*I2COneBlockRead)(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data);
};

// The texts by which the controllers of the slots differ.
struct SlotTexts {
    int slot;                  // 1 to 4
    bool openDiagnostics;      // Open shows "Error4", "Error2" and the board list (slot 1 only)
    const char* statusFailed;  // FetchFrame: the frame state could not be read
    const char* headerFailed;  // FetchFrame: the frame header could not be read
    const char* frameFailed;   // FetchFrame: the frame could not be read
};

// Everything that binds the one controller design to one slot.
struct SlotBinding {
    const ChannelExports& exports;
    const SlotTexts& texts;
};

// The texts of slot 1 to 4.
const SlotTexts& TextsOfSlot(int slot);

// The binding of slot 1 to 4 to its own library build (links ZEP3D1 to ZEP3D4).
const SlotBinding& BindingOfSlot(int slot);

}  // namespace zep
