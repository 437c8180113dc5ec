// SPDX-License-Identifier: LGPL-2.1-or-later
// Per-process state of one build: device record, lock handles, selection, open count, pipes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devlib/port/driver_port.h"
#include "devlib/src/shared_state.h"
#include "wire/board_owner.h"
#include "wire/product_version.h"
#include "zep3d.h"

namespace zep3d::lib {

// Bytes moved by and error of the last driver exchange, and the open device interface.
struct DeviceRecord {
    std::unique_ptr<DeviceHandle> handle;
    uint32_t byteCount = 0;
    uint32_t lastError = 0;
    uint32_t recordMode = 0;  // set only while recorded memory is read
    uint32_t boardLock = 0;   // the lock of the board the handle reaches (board_lock.h)
    std::string boardIdentity;  // what names that board for every build and process
    // This build's hold of each open mode (1, 2) of that board, for every build and process.
    std::unique_ptr<wire::OwnerClaim> claims[3];
};

// Out and in pipe of one pair, as the driver's interface information gives them.
struct PipePair {
    uint32_t outIndex = 0;
    uint32_t outMaxPacket = 0;
    uint32_t outMaxTransfer = 0;
    uint32_t inIndex = 0;
    uint32_t inMaxPacket = 0;
    uint32_t inMaxTransfer = 0;
};

// The steps of the enumeration's probe of one present board, in their order.
enum class ProbeStep : uint32_t {
    kSharedTable,  // the build's shared board table and named lock exist
    kLock,         // the named lock is taken
    kOpen,         // the device opens and its pipes are found
    kStatusQuery,  // the board answers the status query
};
const char* ProbeStepName(ProbeStep step);

// A present board the enumeration left out: the step of its probe that failed, with the result.
struct ProbeFailure {
    uint32_t position = 0;
    ProbeStep step = ProbeStep::kOpen;
    uint32_t result = 0;       // the library result the step gave
    uint32_t systemError = 0;  // the device record's last system error after the step
};

// The head of the status answer a probe read: which command and sequence number it answers
// (the board echoes both), with what status and payload length, and the board number in it.
struct ProbeAnswer {
    uint32_t position = 0;
    uint32_t result = 0;        // the status query's result
    uint32_t sentSequence = 0;  // of the query sent
    uint32_t code = 0;
    uint32_t sequence = 0;
    uint32_t status = 0;
    uint32_t payloadLength = 0;
    uint32_t boardNumber = 0;
};

// What the last enumeration with a list found. The library writes no log: this record lets its
// tests and test programs, which link its internals (it is not exported), say why a board that
// is present was not listed.
struct ProbeReport {
    uint32_t present = 0;  // device interfaces present in the class enumerated
    uint32_t failedCount = 0;
    ProbeFailure failed[kBoardTableSize];
    uint32_t answerCount = 0;  // every status query made, listed or not
    ProbeAnswer answers[kBoardTableSize];
};

struct ProcessState {
    ProcessState();  // the version text filled in

    std::unique_ptr<DeviceRecord> device;
    // The device record and its handle are replaced under it, and BusReset (which other threads
    // call while this one works) reaches them only under it.
    std::mutex handleMutex;
    bool resourceLock = false;  // the process holds a handle on the named lock
    bool transferLock = false;  // its second handle
    uint32_t selectedBoard = 0;
    uint32_t selectedPosition = 0;
    int32_t openCount = 0;
    bool singlePair = false;
    PipePair commandPipes;
    PipePair dataPipes;
    char version[ZEP3D_VERSION_TEXT_SIZE] = {};
    ProbeReport lastProbe;
};

ProcessState& Process();

// Puts `next` in place of the device record (under the handle mutex); the old record and its
// handle are closed outside it.
void ReplaceDeviceRecord(std::unique_ptr<DeviceRecord> next);

// Takes the named lock through the resource (or transfer) handle for its lifetime; when the
// process holds no such handle the guarded steps run without it.
class ResourceLockGuard {
public:
    ResourceLockGuard();
    ~ResourceLockGuard();
    ResourceLockGuard(const ResourceLockGuard&) = delete;
    ResourceLockGuard& operator=(const ResourceLockGuard&) = delete;

private:
    bool held_;
};

class TransferLockGuard {
public:
    TransferLockGuard();
    ~TransferLockGuard();
    TransferLockGuard(const TransferLockGuard&) = delete;
    TransferLockGuard& operator=(const TransferLockGuard&) = delete;

private:
    bool held_;
};

// Releases one hold: the open count drops by one; at zero both lock handles are closed.
void ReleaseHold();

// The version text of the build.
inline constexpr const char* kProductVersion = wire::kProductVersion;

}  // namespace zep3d::lib
