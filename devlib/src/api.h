// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's operations without the per-build prefix; exports.cpp gives each its exported
// name for the slot being built and keeps every exception inside the library.
#pragma once

#include <cstdint>

#include "zep3d.h"

namespace zep3d::lib::api {

// Frame, open and close.
void* Init();
void End();
uint32_t GetVersion(char* text);
uint32_t EnumDevice(uint32_t mode, uint32_t* count, uint32_t* ids);
uint32_t DeviceSelect(uint32_t id);
void DeviceRelease();
uint32_t Open(uint32_t mode);
uint32_t Close(uint32_t mode);

// Resets.
uint32_t BusReset();
uint32_t DeviceReset();

// Command channel.
uint32_t GetStatus(ZEP3D_STATUS* status);
uint32_t GetStatus2(uint32_t* state);
uint32_t SetParam(ZEP3D_PARAM* param);
uint32_t SetRcvBuffer();
uint32_t ReadReg();
uint32_t WriteReg();

// Monitor stream.
uint32_t MonStart(const ZEP3D_MON_PARAM* param);
uint32_t MonStop();
uint32_t MonGetHeader(ZEP3D_FRAME_HEADER* header);
uint32_t MonGetFrame(void* buffer, uint32_t size, uint32_t* got);

// Recording.
uint32_t RecStart(const uint32_t* param);
uint32_t RecStop();
uint32_t RecGetHeader(ZEP3D_REC_HEADER* header);
uint32_t RecGetFrames(uint8_t* buffer, uint32_t size, uint32_t* got);

// I2C.
uint32_t I2cStart(uint32_t mode);
uint32_t I2cStop();
uint32_t I2cOneByteWrite(uint32_t word);
uint32_t I2cOneByteRead(uint32_t word, uint32_t* value);
uint32_t I2cOneBlockWrite(uint32_t slave, uint32_t length, uint32_t options, const uint8_t* data);
uint32_t I2cOneBlockRead(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data);
uint32_t I2cOneBlockReadEx(uint32_t slave, uint32_t extra, uint32_t length, uint32_t options,
                           uint8_t* data);
uint32_t I2cBufferWrite(uint32_t length, uint32_t options, const uint8_t* data);

// Updates.
uint32_t ImageUpdate(uint32_t announceWord, const uint8_t* image, uint32_t size);
uint32_t FirmwareUpdate(const uint8_t* image, uint32_t size);
uint32_t FpgaUpdate(const uint8_t* image, uint32_t size);
uint32_t PllUpdate(const uint8_t* image, uint32_t size);
uint32_t Fx3FirmUpdate(const uint8_t* image, uint32_t size);
uint32_t PllSet(const ZEP3D_PLL_DATA* pll);
uint32_t ReconfFpgaUpdate();

// Utilities.
uint32_t GpioAcc(uint32_t operation, uint32_t port, uint32_t* value);
uint32_t GetUsbDesc(uint32_t kind);

}  // namespace zep3d::lib::api
