// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's life cycle: initialisation, version, enumeration, selection, open and close.
#include <cstring>
#include <new>

#include "api.h"
#include "command.h"
#include "open_device.h"
#include "shared_state.h"
#include "devlib/src/system_errors.h"
#include "transport.h"

namespace zep3d::lib {
namespace {

uint32_t* OpenMark(uint32_t mode, uint32_t board) {
    SharedTable& t = GetSharedTable();
    return mode == 1 ? &t.openMarksMode1[board] : &t.openMarksMode2[board];
}

std::optional<PipeInfo> Pipe(uint8_t endpoint) { return QueryPipe(*Process().device, endpoint); }

// After a probe whose open found the device claimed by another handle: the board number its
// living holder opened it as, else 0.
uint32_t ClaimedBoardNumber() {
    const DeviceRecord* record = Process().device.get();
    if (record == nullptr || record->lastError != syserr::kBusy || record->boardIdentity.empty())
        return 0;
    for (const uint32_t mode : {1u, 2u}) {
        const auto holder = wire::FindHolder(record->boardIdentity, mode);
        if (holder && holder->alive && holder->board != 0) return holder->board;
    }
    return 0;
}

// Closes the device handle when the build holds no board open: a claimed USB interface (or an
// exclusive simulated board) would otherwise stay claimed by a program that holds nothing.
void LetGoUnlessHeld() {
    ProcessState& p = Process();
    if (p.resourceLock || !p.device) return;  // the board this build has open stays open
    std::unique_ptr<DeviceHandle> unused;
    {
        std::lock_guard lock(p.handleMutex);
        unused = std::move(p.device->handle);
    }
}

// Takes open mode `mode` of the open board for this build among every build and process; when
// another holds it, the build's own open of it is undone and the open is refused.
uint32_t ClaimMode(uint32_t mode, uint32_t board) {
    DeviceRecord& record = *Process().device;
    record.claims[mode].reset();  // a claim of this build that its own marks no longer back
    std::unique_ptr<wire::OwnerClaim> claim;
    if (wire::OwnerClaim::Take(record.boardIdentity, mode, board, claim) ==
        wire::OwnerClaim::Outcome::kHeld) {
        {
            ResourceLockGuard lock;
            *OpenMark(mode, board) = 0;
        }
        ReleaseHold();
        LetGoUnlessHeld();
        return ZEP3D_ERR_IN_USE;
    }
    record.claims[mode] = std::move(claim);
    return ZEP3D_OK;
}

}  // namespace

bool OpenSelectedDevice() {
    ProcessState& p = Process();
    std::optional<InterfaceClass> cls = ChooseInterfaceClass();
    if (!cls || !OpenDevicePath(*p.device, *cls, p.selectedPosition)) return false;
    bool single = p.singlePair;
    auto cmdOut = Pipe(wire::driver::kCommandOut);
    auto cmdIn = Pipe(wire::driver::kCommandIn);
    auto dataOut = Pipe(single ? wire::driver::kCommandOut : wire::driver::kDataOut);
    auto dataIn = Pipe(single ? wire::driver::kCommandIn : wire::driver::kDataIn);
    if (!cmdOut || !cmdIn || !dataOut || !dataIn) return false;
    p.commandPipes = {cmdOut->index, cmdOut->maxPacket, cmdOut->maxTransfer,
                      cmdIn->index,  cmdIn->maxPacket,  cmdIn->maxTransfer};
    p.dataPipes = {dataOut->index, dataOut->maxPacket, dataOut->maxTransfer,
                   dataIn->index,  dataIn->maxPacket,  dataIn->maxTransfer};
    return true;
}

uint32_t ProbeOpen(ProbeStep& failed) {
    ProcessState& p = Process();
    if (uint32_t error = NamedLockError()) {
        ReleaseHold();
        failed = ProbeStep::kSharedTable;
        return ZEP3D_ERR_DEVICE | error;
    }
    failed = ProbeStep::kOpen;
    if (!ChooseInterfaceClass()) return ZEP3D_ERR_NO_DEVICE;
    if (uint32_t error = LockNamed()) {
        failed = ProbeStep::kLock;
        return ZEP3D_ERR_DEVICE | error;
    }
    ++p.openCount;
    bool alreadyOpen = p.resourceLock;
    p.resourceLock = true;
    UnlockNamed();
    if (alreadyOpen) return ZEP3D_OK;  // the status query goes to the device already open
    p.transferLock = true;
    failed = ProbeStep::kOpen;
    if (!OpenSelectedDevice()) {
        ReleaseHold();
        return ZEP3D_ERR_NO_DEVICE;
    }
    return ZEP3D_OK;
}

void ProbeClose() {
    { ResourceLockGuard lock; }
    ReleaseHold();
    LetGoUnlessHeld();  // the probe's handle goes with the probe
}

namespace api {

void* Init() {
    ReplaceDeviceRecord(nullptr);  // closes the handle the old record still held
    try {
        ReplaceDeviceRecord(std::make_unique<DeviceRecord>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return Process().device.get();
}

void End() { ReplaceDeviceRecord(nullptr); }

uint32_t GetVersion(char* text) {
    if (!text) return ZEP3D_ERR_PARAMETER;
    std::memcpy(text, Process().version, sizeof Process().version);
    return ZEP3D_OK;
}

uint32_t DeviceSelect(uint32_t id) {
    Process().selectedBoard = id >> 16;
    Process().selectedPosition = id & 0xFFFF;
    return id & 0xFFFF;
}

void DeviceRelease() { Process().selectedBoard = 0; }

uint32_t EnumDevice(uint32_t /*mode: the enumeration does not depend on it*/, uint32_t* count,
                    uint32_t* ids) {
    if (!count) return ZEP3D_ERR_PARAMETER;
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    ProcessState& p = Process();
    ProbeReport& report = p.lastProbe;
    report = ProbeReport{};
    if (!ChooseInterfaceClass()) {
        *count = 0;
        return ZEP3D_OK;
    }
    InterfaceClass cls = p.singlePair ? InterfaceClass::kSinglePair : InterfaceClass::kPrimary;
    uint32_t present[kBoardTableSize];
    uint32_t presentCount = 0;
    for (uint32_t position = 0; position < kBoardTableSize; ++position)
        if (FindInterface(cls, position)) present[presentCount++] = position;
    report.present = presentCount;
    if (!ids) {
        *count = presentCount;
        return presentCount ? ZEP3D_OK : ZEP3D_ERR_NO_DEVICE;
    }
    uint32_t found = 0;
    // A board left out is noted with the step that failed, for the tests to tell why.
    auto note = [&](uint32_t position, ProbeStep step, uint32_t result) {
        const uint32_t systemError = p.device ? p.device->lastError : 0;
        report.failed[report.failedCount++] = {position, step, result, systemError};
    };
    for (uint32_t i = 0; i < presentCount; ++i) {
        p.selectedPosition = present[i];
        ProbeStep failedStep = ProbeStep::kOpen;
        if (uint32_t opened = ProbeOpen(failedStep); opened != ZEP3D_OK) {
            // A board another handle has claimed cannot be asked: its holder tells its number.
            if (const uint32_t number = ClaimedBoardNumber(); number != 0) {
                ids[found++] = (number << 16) | present[i];
                p.selectedPosition = 0;
                continue;
            }
            note(present[i], failedStep, opened);
            continue;
        }
        ZEP3D_STATUS status{};
        ProbeAnswer& seen = report.answers[report.answerCount++];
        seen.position = present[i];
        uint32_t result = QueryStatus(&status, &seen);
        ProbeClose();
        p.selectedPosition = 0;
        if (result != ZEP3D_OK) {
            note(present[i], ProbeStep::kStatusQuery, result);
            continue;
        }
        ids[found++] = (status.BoardNo << 16) | present[i];
    }
    *count = found;
    return found ? ZEP3D_OK : ZEP3D_ERR_NO_DEVICE;
}

uint32_t Open(uint32_t mode) {
    ProcessState& p = Process();
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    const uint32_t board = p.selectedBoard;
    if (board >= kBoardTableSize) return ZEP3D_ERR_PARAMETER;
    if (uint32_t error = NamedLockError()) {
        ReleaseHold();
        return ZEP3D_ERR_DEVICE | error;
    }
    if (!ChooseInterfaceClass()) return ZEP3D_ERR_NO_DEVICE;

    uint32_t result = ZEP3D_OK;
    LockNamed();  // through the new handle
    if (mode != 1 && mode != 2) {
        result = ZEP3D_ERR_PARAMETER;
    } else if (*OpenMark(mode, board) == 1) {
        result = ZEP3D_ERR_IN_USE;
    } else {
        *OpenMark(mode, board) = 1;
        ++p.openCount;
        if (p.resourceLock) {  // the device opened earlier stays the one transfers go to
            UnlockNamed();
            return ClaimMode(mode, board);
        }
        p.resourceLock = true;
    }
    UnlockNamed();
    if (result != ZEP3D_OK) return result;

    p.transferLock = true;
    if (!OpenSelectedDevice()) {
        {
            ResourceLockGuard lock;
            *OpenMark(mode, board) = 0;
        }
        ReleaseHold();
        // A device another handle has claimed (a real board's USB interface) is in use.
        return p.device->lastError == syserr::kBusy ? ZEP3D_ERR_IN_USE : ZEP3D_ERR_NO_DEVICE;
    }
    return ClaimMode(mode, board);
}

uint32_t Close(uint32_t mode) {
    const uint32_t board = Process().selectedBoard;
    if (board >= kBoardTableSize) return ZEP3D_ERR_PARAMETER;
    uint32_t result = ZEP3D_OK;
    {
        ResourceLockGuard lock;
        if (mode == 1 || mode == 2) {
            if (*OpenMark(mode, board) == 1) *OpenMark(mode, board) = 0;
        } else {
            result = ZEP3D_ERR_PARAMETER;
        }
    }
    if (result != ZEP3D_OK) return result;
    if (Process().device) Process().device->claims[mode].reset();
    ReleaseHold();
    return ZEP3D_OK;
}

}  // namespace api
}  // namespace zep3d::lib
