// The library's operations without the per-build prefix; exports.cpp gives each its exported
// name for the slot being built and keeps every exception inside the library.
#pragma once

#include <cstdint>

#include "zep3d.h"

namespace zep3d::lib::api {

// Frame, open and close.
void* init();
void end();
uint32_t getVersion(char* text);
uint32_t enumDevice(uint32_t mode, uint32_t* count, uint32_t* ids);
uint32_t deviceSelect(uint32_t id);
void deviceRelease();
uint32_t open(uint32_t mode);
uint32_t close(uint32_t mode);

// Resets.
uint32_t busReset();
uint32_t deviceReset();

// Command channel.
uint32_t getStatus(ZEP3D_STATUS* status);
uint32_t getStatus2(uint32_t* state);
uint32_t setParam(ZEP3D_PARAM* param);
uint32_t setRcvBuffer();
uint32_t readReg();
uint32_t writeReg();

// Monitor stream.
uint32_t monStart(const ZEP3D_MON_PARAM* param);
uint32_t monStop();
uint32_t monGetHeader(ZEP3D_FRAME_HEADER* header);
uint32_t monGetFrame(void* buffer, uint32_t size, uint32_t* got);

// Recording.
uint32_t recStart(const uint32_t* param);
uint32_t recStop();
uint32_t recGetHeader(ZEP3D_REC_HEADER* header);
uint32_t recGetFrames(uint8_t* buffer, uint32_t size, uint32_t* got);

// I2C.
uint32_t i2cStart(uint32_t mode);
uint32_t i2cStop();
uint32_t i2cOneByteWrite(uint32_t word);
uint32_t i2cOneByteRead(uint32_t word, uint32_t* value);
uint32_t i2cOneBlockWrite(uint32_t slave, uint32_t length, uint32_t options, const uint8_t* data);
uint32_t i2cOneBlockRead(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data);
uint32_t i2cOneBlockReadEx(uint32_t slave, uint32_t extra, uint32_t length, uint32_t options,
                           uint8_t* data);
uint32_t i2cBufferWrite(uint32_t length, uint32_t options, const uint8_t* data);

// Updates.
uint32_t imageUpdate(uint32_t announceWord, const uint8_t* image, uint32_t size);
uint32_t firmwareUpdate(const uint8_t* image, uint32_t size);
uint32_t fpgaUpdate(const uint8_t* image, uint32_t size);
uint32_t pllUpdate(const uint8_t* image, uint32_t size);
uint32_t fx3FirmUpdate(const uint8_t* image, uint32_t size);
uint32_t pllSet(const ZEP3D_PLL_DATA* pll);
uint32_t reconfFpgaUpdate();

// Utilities.
uint32_t gpioAcc(uint32_t operation, uint32_t port, uint32_t* value);
uint32_t getUsbDesc(uint32_t kind);

}  // namespace zep3d::lib::api
