// The library's life cycle: initialisation, version, enumeration, selection, open and close.
#include <cstring>
#include <new>

#include "api.h"
#include "command.h"
#include "open_device.h"
#include "shared_state.h"
#include "transport.h"

namespace zep3d::lib {
namespace {

uint32_t* openMark(uint32_t mode, uint32_t board) {
    SharedTable& t = sharedTable();
    return mode == 1 ? &t.openMarksMode1[board] : &t.openMarksMode2[board];
}

std::optional<PipeInfo> pipe(uint8_t endpoint) { return queryPipe(*process().device, endpoint); }

}  // namespace

bool openSelectedDevice() {
    ProcessState& p = process();
    std::optional<InterfaceClass> cls = chooseInterfaceClass();
    if (!cls || !openDevicePath(*p.device, *cls, p.selectedPosition)) return false;
    bool single = p.singlePair;
    auto cmdOut = pipe(wire::driver::kCommandOut);
    auto cmdIn = pipe(wire::driver::kCommandIn);
    auto dataOut = pipe(single ? wire::driver::kCommandOut : wire::driver::kDataOut);
    auto dataIn = pipe(single ? wire::driver::kCommandIn : wire::driver::kDataIn);
    if (!cmdOut || !cmdIn || !dataOut || !dataIn) return false;
    p.commandPipes = {cmdOut->index, cmdOut->maxPacket, cmdOut->maxTransfer,
                      cmdIn->index,  cmdIn->maxPacket,  cmdIn->maxTransfer};
    p.dataPipes = {dataOut->index, dataOut->maxPacket, dataOut->maxTransfer,
                   dataIn->index,  dataIn->maxPacket,  dataIn->maxTransfer};
    return true;
}

uint32_t probeOpen() {
    ProcessState& p = process();
    if (uint32_t error = namedLockError()) {
        releaseHold();
        return ZEP3D_ERR_DEVICE | error;
    }
    if (!chooseInterfaceClass()) return ZEP3D_ERR_NO_DEVICE;
    lockNamed();
    ++p.openCount;
    bool alreadyOpen = p.resourceLock;
    p.resourceLock = true;
    unlockNamed();
    if (alreadyOpen) return ZEP3D_OK;  // the status query goes to the device already open
    p.transferLock = true;
    if (!openSelectedDevice()) {
        releaseHold();
        return ZEP3D_ERR_NO_DEVICE;
    }
    return ZEP3D_OK;
}

void probeClose() {
    { ResourceLockGuard lock; }
    releaseHold();
}

namespace api {

void* init() {
    replaceDeviceRecord(nullptr);  // closes the handle the old record still held
    try {
        replaceDeviceRecord(std::make_unique<DeviceRecord>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return process().device.get();
}

void end() { replaceDeviceRecord(nullptr); }

uint32_t getVersion(char* text) {
    if (!text) return ZEP3D_ERR_PARAMETER;
    std::memcpy(text, process().version, sizeof process().version);
    return ZEP3D_OK;
}

uint32_t deviceSelect(uint32_t id) {
    process().selectedBoard = id >> 16;
    process().selectedPosition = id & 0xFFFF;
    return id & 0xFFFF;
}

void deviceRelease() { process().selectedBoard = 0; }

uint32_t enumDevice(uint32_t /*mode: the enumeration does not depend on it*/, uint32_t* count,
                    uint32_t* ids) {
    if (!count) return ZEP3D_ERR_PARAMETER;
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!chooseInterfaceClass()) {
        *count = 0;
        return ZEP3D_OK;
    }
    ProcessState& p = process();
    InterfaceClass cls = p.singlePair ? InterfaceClass::SinglePair : InterfaceClass::Primary;
    uint32_t present[kBoardTableSize];
    uint32_t presentCount = 0;
    for (uint32_t position = 0; position < kBoardTableSize; ++position)
        if (findInterface(cls, position)) present[presentCount++] = position;
    if (!ids) {
        *count = presentCount;
        return presentCount ? ZEP3D_OK : ZEP3D_ERR_NO_DEVICE;
    }
    uint32_t found = 0;
    for (uint32_t i = 0; i < presentCount; ++i) {
        p.selectedPosition = present[i];
        if (probeOpen() != ZEP3D_OK) continue;
        ZEP3D_STATUS status{};
        uint32_t result = getStatus(&status);
        probeClose();
        p.selectedPosition = 0;
        if (result != ZEP3D_OK) continue;
        ids[found++] = (status.BoardNo << 16) | present[i];
    }
    *count = found;
    return found ? ZEP3D_OK : ZEP3D_ERR_NO_DEVICE;
}

uint32_t open(uint32_t mode) {
    ProcessState& p = process();
    if (!hasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    const uint32_t board = p.selectedBoard;
    if (board >= kBoardTableSize) return ZEP3D_ERR_PARAMETER;
    if (uint32_t error = namedLockError()) {
        releaseHold();
        return ZEP3D_ERR_DEVICE | error;
    }
    if (!chooseInterfaceClass()) return ZEP3D_ERR_NO_DEVICE;

    uint32_t result = ZEP3D_OK;
    lockNamed();  // through the new handle
    if (mode != 1 && mode != 2) {
        result = ZEP3D_ERR_PARAMETER;
    } else if (*openMark(mode, board) == 1) {
        result = ZEP3D_ERR_IN_USE;
    } else {
        *openMark(mode, board) = 1;
        ++p.openCount;
        if (p.resourceLock) {  // the device opened earlier stays the one transfers go to
            unlockNamed();
            return ZEP3D_OK;
        }
        p.resourceLock = true;
    }
    unlockNamed();
    if (result != ZEP3D_OK) return result;

    p.transferLock = true;
    if (!openSelectedDevice()) {
        {
            ResourceLockGuard lock;
            *openMark(mode, board) = 0;
        }
        releaseHold();
        return ZEP3D_ERR_NO_DEVICE;
    }
    return ZEP3D_OK;
}

uint32_t close(uint32_t mode) {
    const uint32_t board = process().selectedBoard;
    if (board >= kBoardTableSize) return ZEP3D_ERR_PARAMETER;
    uint32_t result = ZEP3D_OK;
    {
        ResourceLockGuard lock;
        if (mode == 1 || mode == 2) {
            if (*openMark(mode, board) == 1) *openMark(mode, board) = 0;
        } else {
            result = ZEP3D_ERR_PARAMETER;
        }
    }
    if (result != ZEP3D_OK) return result;
    releaseHold();
    return ZEP3D_OK;
}

}  // namespace api
}  // namespace zep3d::lib
