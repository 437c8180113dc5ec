// SPDX-License-Identifier: LGPL-2.1-or-later
// The exported functions of one build: ZEP3D<slot>_<name>, each a thin wrapper that keeps every
// exception inside the library. Compiled once per slot with ZEP3D_SLOT set.
#include <new>

#include "api.h"
#include "slot.h"
#include "devlib/src/system_errors.h"
#include "zep3d.h"

#ifndef ZEP3D_SLOT
#error "ZEP3D_SLOT must be defined (1..4)"
#endif

// Gives the library's operations C linkage and names that carry the slot number, so that each
// slot's build has its own set of symbols. A typical call packs its arguments into a lambda, which
// Guarded runs and whose result code goes back unchanged; exceptions become device error codes
// there. Init and End have no result code to carry an error and catch for themselves. The wrappers
// that forward directly rely on their operation to let no exception out.
#define ZEP3D_NAME_(slot, name) ZEP3D##slot##_##name
// This extra level makes the preprocessor expand ZEP3D_SLOT before ## pastes it. With slot 2,
// EXPORT(Init) becomes ZEP3D2_Init; pasted directly, the name would contain the text ZEP3D_SLOT
// instead of the number.
#define ZEP3D_NAME_X(slot, name) ZEP3D_NAME_(slot, name)
#define EXPORT(name) ZEP3D_NAME_X(ZEP3D_SLOT, name)
#define CLASS_NAME_(slot) CZEP3D##slot
// The same two steps for the class name: slot 2 gives CZEP3D2.
#define CLASS_NAME_X(slot) CLASS_NAME_(slot)
#define EXPORTED_CLASS CLASS_NAME_X(ZEP3D_SLOT)

namespace zep3d::lib {

// Fixed at compile time, so code that calls this needs no macro of its own to learn its slot.
unsigned SlotNumber() { return ZEP3D_SLOT; }

namespace {

// No exception leaves an export: an allocation failure is reported as a device error with
// the system's out-of-memory error, anything else as an I/O error.
template <typename F>
uint32_t Guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // Must stay ahead of the catch-all, which would otherwise report running out of memory as
        // an I/O error.
        return ZEP3D_ERR_DEVICE | syserr::kNoMemory;
    } catch (...) {
        // The bounds check in CommandBlock::PutBytes is one source: its std::out_of_range arrives
        // here.
        return ZEP3D_ERR_DEVICE | syserr::kIo;
    }
}

}  // namespace
}  // namespace zep3d::lib

using zep3d::lib::Guarded;
namespace api = zep3d::lib::api;

extern "C" {

void* EXPORT(Init)(void) {
    try {
        return api::Init();
    } catch (...) {
        // A null pointer is the one way to report an exception here, as there is no result code.
        return nullptr;
    }
}
void EXPORT(End)(void) {
    // An exception is dropped without notice to the caller, since the function returns nothing.
    try {
        api::End();
    } catch (...) {
    }
}
uint32_t EXPORT(GetVersion)(char* text) {
    // Capturing by reference is sound because Guarded runs the lambda before it returns, while the
    // arguments still exist.
    return Guarded([&] { return api::GetVersion(text); });
}
uint32_t EXPORT(EnumDevice)(uint32_t mode, uint32_t* count, uint32_t* ids) {
    return Guarded([&] { return api::EnumDevice(mode, count, ids); });
}
uint32_t EXPORT(DeviceSelect)(uint32_t id) { return api::DeviceSelect(id); }
void EXPORT(DeviceRelease)(void) { api::DeviceRelease(); }
uint32_t EXPORT(Open)(uint32_t mode) {
    return Guarded([&] { return api::Open(mode); });
}
uint32_t EXPORT(Close)(uint32_t mode) {
    return Guarded([&] { return api::Close(mode); });
}
uint32_t EXPORT(BusReset)(void) {
    return Guarded([&] { return api::BusReset(); });
}
uint32_t EXPORT(DeviceReset)(void) {
    return Guarded([&] { return api::DeviceReset(); });
}
uint32_t EXPORT(GetStatus)(ZEP3D_STATUS* status) {
    return Guarded([&] { return api::GetStatus(status); });
}
uint32_t EXPORT(GetStatus2)(uint32_t* state) {
    return Guarded([&] { return api::GetStatus2(state); });
}
uint32_t EXPORT(SetParam)(ZEP3D_PARAM* param) {
    return Guarded([&] { return api::SetParam(param); });
}
// Both arguments are unnamed and go no further: the operation takes none, so the caller's buffer
// is neither read nor written.
uint32_t EXPORT(SetRcvBuffer)(void*, uint32_t) { return api::SetRcvBuffer(); }
// The register number and the result pointer are dropped too, so nothing is stored for the caller.
uint32_t EXPORT(ReadReg)(uint32_t, uint32_t*) { return api::ReadReg(); }
uint32_t EXPORT(WriteReg)(uint32_t, uint32_t) { return api::WriteReg(); }
uint32_t EXPORT(MonStart)(const ZEP3D_MON_PARAM* param) {
    return Guarded([&] { return api::MonStart(param); });
}
uint32_t EXPORT(MonStop)(void) {
    return Guarded([&] { return api::MonStop(); });
}
uint32_t EXPORT(MonGetHeader)(ZEP3D_FRAME_HEADER* header) {
    return Guarded([&] { return api::MonGetHeader(header); });
}
uint32_t EXPORT(MonGetFrame)(void* buffer, uint32_t size, uint32_t* got) {
    return Guarded([&] { return api::MonGetFrame(buffer, size, got); });
}
uint32_t EXPORT(RecStart)(const uint32_t* param) {
    return Guarded([&] { return api::RecStart(param); });
}
uint32_t EXPORT(RecStop)(void) {
    return Guarded([&] { return api::RecStop(); });
}
uint32_t EXPORT(RecGetHeader)(ZEP3D_REC_HEADER* header) {
    return Guarded([&] { return api::RecGetHeader(header); });
}
uint32_t EXPORT(RecGetFrames)(uint8_t* buffer, uint32_t size, uint32_t* got) {
    return Guarded([&] { return api::RecGetFrames(buffer, size, got); });
}
// The exported I2C names are spelled with a capital C, unlike the operations behind them. Callers
// link against the exported spelling, so the two must not be brought into line.
uint32_t EXPORT(I2CStart)(uint32_t mode) {
    return Guarded([&] { return api::I2cStart(mode); });
}
uint32_t EXPORT(I2CStop)(void) {
    return Guarded([&] { return api::I2cStop(); });
}
uint32_t EXPORT(I2COneByteWrite)(uint32_t word) {
    return Guarded([&] { return api::I2cOneByteWrite(word); });
}
uint32_t EXPORT(I2COneByteRead)(uint32_t word, uint32_t* value) {
    return Guarded([&] { return api::I2cOneByteRead(word, value); });
}
uint32_t EXPORT(I2COneBlockWrite)(uint32_t slave, uint32_t length, uint32_t options,
                                  const uint8_t* data) {
    return Guarded([&] { return api::I2cOneBlockWrite(slave, length, options, data); });
}
uint32_t EXPORT(I2COneBlockRead)(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data) {
    return Guarded([&] { return api::I2cOneBlockRead(slave, length, options, data); });
}
// `extra` comes between `slave` and `length`, so the order differs from I2COneBlockRead. These are
// plain 32-bit integers, and the compiler would not notice a swap.
uint32_t EXPORT(I2COneBlockReadEx)(uint32_t slave, uint32_t extra, uint32_t length,
                                   uint32_t options, uint8_t* data) {
    return Guarded([&] { return api::I2cOneBlockReadEx(slave, extra, length, options, data); });
}
uint32_t EXPORT(I2CBufferWrite)(uint32_t length, uint32_t options, const uint8_t* data) {
    return Guarded([&] { return api::I2cBufferWrite(length, options, data); });
}
uint32_t EXPORT(FirmwareUpdate)(const uint8_t* image, uint32_t size) {
    return Guarded([&] { return api::FirmwareUpdate(image, size); });
}
uint32_t EXPORT(FpgaUpdate)(const uint8_t* image, uint32_t size) {
    return Guarded([&] { return api::FpgaUpdate(image, size); });
}
uint32_t EXPORT(PllUpdate)(const uint8_t* image, uint32_t size) {
    return Guarded([&] { return api::PllUpdate(image, size); });
}
uint32_t EXPORT(PllSet)(const ZEP3D_PLL_DATA* pll) {
    return Guarded([&] { return api::PllSet(pll); });
}
uint32_t EXPORT(Fx3FirmUpdate)(const uint8_t* image, uint32_t size) {
    return Guarded([&] { return api::Fx3FirmUpdate(image, size); });
}
// The exported name has a small u in "update", unlike the operation, and is part of the interface.
// Image and size are not passed on.
uint32_t EXPORT(ReconfFpgaupdate)(const uint8_t*, uint32_t) { return api::ReconfFpgaUpdate(); }
uint32_t EXPORT(GpioAcc)(uint32_t operation, uint32_t port, uint32_t* value) {
    return Guarded([&] { return api::GpioAcc(operation, port, value); });
}
uint32_t EXPORT(GetUSBDesc)(uint32_t kind) {
    return Guarded([&] { return api::GetUsbDesc(kind); });
}

}  // extern "C"

// The exported empty class: no data, no behaviour.
EXPORTED_CLASS::EXPORTED_CLASS() = default;
// There is no data to copy, so the argument stays unnamed and the left-hand object is returned as
// it is.
EXPORTED_CLASS& EXPORTED_CLASS::operator=(const EXPORTED_CLASS&) { return *this; }
