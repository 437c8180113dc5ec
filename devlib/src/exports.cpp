// The exported functions of one build: ZEP3D<slot>_<name>, each a thin wrapper that keeps every
// exception inside the library. Compiled once per slot with ZEP3D_SLOT set.
#include <new>

#include "api.h"
#include "slot.h"
#include "system_errors.h"
#include "zep3d.h"

#ifndef ZEP3D_SLOT
#error "ZEP3D_SLOT must be defined (1..4)"
#endif

#define ZEP3D_NAME_(slot, name) ZEP3D##slot##_##name
#define ZEP3D_NAME_X(slot, name) ZEP3D_NAME_(slot, name)
#define EXPORT(name) ZEP3D_NAME_X(ZEP3D_SLOT, name)
#define CLASS_NAME_(slot) CZEP3D##slot
#define CLASS_NAME_X(slot) CLASS_NAME_(slot)
#define EXPORTED_CLASS CLASS_NAME_X(ZEP3D_SLOT)

namespace zep3d::lib {

unsigned slotNumber() { return ZEP3D_SLOT; }

namespace {

// No exception leaves an export: an allocation failure is reported as a device error with
// the system's out-of-memory error, anything else as an I/O error.
template <typename F>
uint32_t guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ZEP3D_ERR_DEVICE | syserr::kNoMemory;
    } catch (...) {
        return ZEP3D_ERR_DEVICE | syserr::kIo;
    }
}

}  // namespace
}  // namespace zep3d::lib

using zep3d::lib::guarded;
namespace api = zep3d::lib::api;

extern "C" {

void* EXPORT(Init)(void) {
    try {
        return api::init();
    } catch (...) {
        return nullptr;
    }
}
void EXPORT(End)(void) {
    try {
        api::end();
    } catch (...) {
    }
}
uint32_t EXPORT(GetVersion)(char* text) {
    return guarded([&] { return api::getVersion(text); });
}
uint32_t EXPORT(EnumDevice)(uint32_t mode, uint32_t* count, uint32_t* ids) {
    return guarded([&] { return api::enumDevice(mode, count, ids); });
}
uint32_t EXPORT(DeviceSelect)(uint32_t id) { return api::deviceSelect(id); }
void EXPORT(DeviceRelease)(void) { api::deviceRelease(); }
uint32_t EXPORT(Open)(uint32_t mode) {
    return guarded([&] { return api::open(mode); });
}
uint32_t EXPORT(Close)(uint32_t mode) {
    return guarded([&] { return api::close(mode); });
}
uint32_t EXPORT(BusReset)(void) {
    return guarded([&] { return api::busReset(); });
}
uint32_t EXPORT(DeviceReset)(void) {
    return guarded([&] { return api::deviceReset(); });
}
uint32_t EXPORT(GetStatus)(ZEP3D_STATUS* status) {
    return guarded([&] { return api::getStatus(status); });
}
uint32_t EXPORT(GetStatus2)(uint32_t* state) {
    return guarded([&] { return api::getStatus2(state); });
}
uint32_t EXPORT(SetParam)(ZEP3D_PARAM* param) {
    return guarded([&] { return api::setParam(param); });
}
uint32_t EXPORT(SetRcvBuffer)(void*, uint32_t) { return api::setRcvBuffer(); }
uint32_t EXPORT(ReadReg)(uint32_t, uint32_t*) { return api::readReg(); }
uint32_t EXPORT(WriteReg)(uint32_t, uint32_t) { return api::writeReg(); }
uint32_t EXPORT(MonStart)(const ZEP3D_MON_PARAM* param) {
    return guarded([&] { return api::monStart(param); });
}
uint32_t EXPORT(MonStop)(void) {
    return guarded([&] { return api::monStop(); });
}
uint32_t EXPORT(MonGetHeader)(ZEP3D_FRAME_HEADER* header) {
    return guarded([&] { return api::monGetHeader(header); });
}
uint32_t EXPORT(MonGetFrame)(void* buffer, uint32_t size, uint32_t* got) {
    return guarded([&] { return api::monGetFrame(buffer, size, got); });
}
uint32_t EXPORT(RecStart)(const uint32_t* param) {
    return guarded([&] { return api::recStart(param); });
}
uint32_t EXPORT(RecStop)(void) {
    return guarded([&] { return api::recStop(); });
}
uint32_t EXPORT(RecGetHeader)(ZEP3D_REC_HEADER* header) {
    return guarded([&] { return api::recGetHeader(header); });
}
uint32_t EXPORT(RecGetFrames)(uint8_t* buffer, uint32_t size, uint32_t* got) {
    return guarded([&] { return api::recGetFrames(buffer, size, got); });
}
uint32_t EXPORT(I2CStart)(uint32_t mode) {
    return guarded([&] { return api::i2cStart(mode); });
}
uint32_t EXPORT(I2CStop)(void) {
    return guarded([&] { return api::i2cStop(); });
}
uint32_t EXPORT(I2COneByteWrite)(uint32_t word) {
    return guarded([&] { return api::i2cOneByteWrite(word); });
}
uint32_t EXPORT(I2COneByteRead)(uint32_t word, uint32_t* value) {
    return guarded([&] { return api::i2cOneByteRead(word, value); });
}
uint32_t EXPORT(I2COneBlockWrite)(uint32_t slave, uint32_t length, uint32_t options,
                                  const uint8_t* data) {
    return guarded([&] { return api::i2cOneBlockWrite(slave, length, options, data); });
}
uint32_t EXPORT(I2COneBlockRead)(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data) {
    return guarded([&] { return api::i2cOneBlockRead(slave, length, options, data); });
}
uint32_t EXPORT(I2COneBlockReadEx)(uint32_t slave, uint32_t extra, uint32_t length,
                                   uint32_t options, uint8_t* data) {
    return guarded([&] { return api::i2cOneBlockReadEx(slave, extra, length, options, data); });
}
uint32_t EXPORT(I2CBufferWrite)(uint32_t length, uint32_t options, const uint8_t* data) {
    return guarded([&] { return api::i2cBufferWrite(length, options, data); });
}
uint32_t EXPORT(FirmwareUpdate)(const uint8_t* image, uint32_t size) {
    return guarded([&] { return api::firmwareUpdate(image, size); });
}
uint32_t EXPORT(FpgaUpdate)(const uint8_t* image, uint32_t size) {
    return guarded([&] { return api::fpgaUpdate(image, size); });
}
uint32_t EXPORT(PllUpdate)(const uint8_t* image, uint32_t size) {
    return guarded([&] { return api::pllUpdate(image, size); });
}
uint32_t EXPORT(PllSet)(const ZEP3D_PLL_DATA* pll) {
    return guarded([&] { return api::pllSet(pll); });
}
uint32_t EXPORT(Fx3FirmUpdate)(const uint8_t* image, uint32_t size) {
    return guarded([&] { return api::fx3FirmUpdate(image, size); });
}
uint32_t EXPORT(ReconfFpgaupdate)(const uint8_t*, uint32_t) { return api::reconfFpgaUpdate(); }
uint32_t EXPORT(GpioAcc)(uint32_t operation, uint32_t port, uint32_t* value) {
    return guarded([&] { return api::gpioAcc(operation, port, value); });
}
uint32_t EXPORT(GetUSBDesc)(uint32_t kind) {
    return guarded([&] { return api::getUsbDesc(kind); });
}

}  // extern "C"

// The exported empty class: no data, no behaviour.
EXPORTED_CLASS::EXPORTED_CLASS() = default;
EXPORTED_CLASS& EXPORTED_CLASS::operator=(const EXPORTED_CLASS&) { return *this; }
