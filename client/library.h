// SPDX-License-Identifier: LGPL-2.1-or-later
// One build of the device library seen by a program: its exports as a table, so that code can
// drive whichever build it was given. Test tables fill only the entries they script.
#pragma once

#include <cstdint>

#include "zep3d.h"

namespace zep3d::client {

struct Library {
    int slot = 0;  // 1 to 4: the build's number
    void* (*Init)() = nullptr;
    void (*End)() = nullptr;
    uint32_t (*GetVersion)(char* text) = nullptr;
    uint32_t (*EnumDevice)(uint32_t mode, uint32_t* count, uint32_t* ids) = nullptr;
    uint32_t (*DeviceSelect)(uint32_t id) = nullptr;
    void (*DeviceRelease)() = nullptr;
    uint32_t (*Open)(uint32_t mode) = nullptr;
    uint32_t (*Close)(uint32_t mode) = nullptr;
    uint32_t (*BusReset)() = nullptr;
    uint32_t (*DeviceReset)() = nullptr;
    uint32_t (*GetStatus)(ZEP3D_STATUS* status) = nullptr;
    uint32_t (*GetStatus2)(uint32_t* state) = nullptr;
    uint32_t (*SetParam)(ZEP3D_PARAM* param) = nullptr;
    uint32_t (*MonStart)(const ZEP3D_MON_PARAM* param) = nullptr;
    uint32_t (*MonStop)() = nullptr;
    uint32_t (*MonGetHeader)(ZEP3D_FRAME_HEADER* header) = nullptr;
    uint32_t (*MonGetFrame)(void* buffer, uint32_t size, uint32_t* got) = nullptr;
    uint32_t (*RecStart)(const uint32_t* param) = nullptr;
    uint32_t (*RecStop)() = nullptr;
    uint32_t (*RecGetHeader)(ZEP3D_REC_HEADER* header) = nullptr;
    uint32_t (*RecGetFrames)(uint8_t* buffer, uint32_t size, uint32_t* got) = nullptr;
    uint32_t (*I2COneBlockWrite)(uint32_t slave, uint32_t length, uint32_t options,
                                 const uint8_t* data) = nullptr;
    uint32_t (*I2COneBlockRead)(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data) = nullptr;
    uint32_t (*FirmwareUpdate)(const uint8_t* image, uint32_t size) = nullptr;
    uint32_t (*FpgaUpdate)(const uint8_t* image, uint32_t size) = nullptr;
    uint32_t (*PllUpdate)(const uint8_t* image, uint32_t size) = nullptr;
    uint32_t (*GpioAcc)(uint32_t operation, uint32_t port, uint32_t* value) = nullptr;
    uint32_t (*GetUSBDesc)(uint32_t kind) = nullptr;
};

// The table of each build. Each is defined in a library of its own (zep3d_client_slot<n>) that
// links only that build, so a program links just the builds it uses.
const Library& Slot1Library();
const Library& Slot2Library();
const Library& Slot3Library();
const Library& Slot4Library();

}  // namespace zep3d::client
