// SPDX-License-Identifier: LGPL-2.1-or-later
// Driver transport over the driver port: the chunking rules of bulk transfers.
#include "transport.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devlib/src/board_lock.h"
#include "devlib/src/shared_state.h"
#include "devlib/src/system_errors.h"
#include "wire/board_protocol.h"
#include "zep3d.h"

namespace zep3d::lib {
namespace {

DeviceRecord* Record() { return Process().device.get(); }

uint32_t LastError() {
    DeviceRecord* r = Record();
    return DeviceError(r ? r->lastError : syserr::kInvalidHandle);
}

// A pipe whose max transfer size is 0 would never advance a transfer. Before any open there
// are no pipes at all, which is the invalid-handle case.
uint32_t UnusablePipe() {
    DeviceRecord* r = Record();
    return DeviceError(r && r->handle ? syserr::kProtocol : syserr::kInvalidHandle);
}

// One bulk exchange on pipe `index`; false on failure (error noted in the record).
bool Bulk(uint32_t code, uint32_t index, uint8_t* bytes, uint32_t count) {
    DeviceRecord* r = Record();
    if (!r) return false;
    uint8_t input[4];
    wire::StoreLe32(input, index);
    return ControlExchange(*r, code, input, sizeof input, bytes, count);
}

// Full packets the drain discards at most. A board sends one zero-length packet; one that
// keeps sending full packets must not hold the call for ever, and nothing it sends is used.
constexpr uint32_t kDrainReadsMax = 4096;

// After a read that ended on exactly one max packet the board sends a zero-length packet;
// read and discard max-packet chunks until a shorter read ends the transfer.
void DrainZeroLengthPacket(const PipePair& pipes) {
    std::vector<uint8_t> scratch(pipes.inMaxPacket);
    for (uint32_t reads = 0; reads < kDrainReadsMax; ++reads) {
        if (!Bulk(wire::driver::kBulkRead, pipes.inIndex, scratch.data(), pipes.inMaxPacket) ||
            Record()->byteCount != pipes.inMaxPacket)
            return;
    }
}

// The read loop shared by response and direct reads. `continuation` is the short count that
// still goes on when a full-size chunk was asked for.
uint32_t ReadChunks(const PipePair& pipes, uint8_t* buffer, uint32_t length, uint32_t continuation,
                    uint32_t& got) {
    const uint32_t maxTransfer = pipes.inMaxTransfer;
    if (maxTransfer == 0) return UnusablePipe();
    uint32_t left = length;
    uint32_t asked = 0, received = 0;
    while (left > 0) {
        asked = std::min(left, maxTransfer);
        if (!Bulk(wire::driver::kBulkRead, pipes.inIndex, buffer + (length - left), asked))
            return LastError();
        received = Record()->byteCount;
        if (received == asked) {
            left -= asked;
            continue;
        }
        bool recordModeGoesOn = Record()->recordMode != 0 && received > 0;
        // A read that brought nothing makes no progress, whatever the continuation count says
        // (it is 0 for a response pipe whose max transfer size is 512).
        bool fullChunkGoesOn = asked == maxTransfer && received == continuation && received > 0;
        left -= received;  // what arrived is in the buffer and counts as got
        if (!recordModeGoesOn && !fullChunkGoesOn) break;
    }
    got = length - left;
    if (asked != 0 && received == asked && asked == pipes.inMaxPacket) DrainZeroLengthPacket(pipes);
    return ZEP3D_OK;
}

}  // namespace

bool ControlExchange(DeviceRecord& r, uint32_t code, const void* input, uint32_t inputLength,
                     void* output, uint32_t outputLength) {
    if (!r.handle) {
        r.lastError = syserr::kInvalidHandle;
        return false;
    }
    ExchangeResult result =
        r.handle->ControlExchange(code, input, inputLength, output, outputLength);
    if (result.ok && result.bytes > outputLength)
        result = {false, 0, syserr::kProtocol};  // never trust more
    if (!result.ok) {
        r.lastError = result.error ? result.error : syserr::kIo;
        return false;
    }
    r.byteCount = result.bytes;
    return true;
}

bool FindInterface(InterfaceClass cls, unsigned position) {
    uint32_t error = 0;
    bool present = GetDriverPort().FindInterface(cls, position, error);
    if (!present && Record()) Record()->lastError = error;
    return present;
}

std::optional<InterfaceClass> ChooseInterfaceClass() {
    bool singlePair = FindInterface(InterfaceClass::kSinglePair, 0);
    bool primary = FindInterface(InterfaceClass::kPrimary, 0);
    if (singlePair == primary) return std::nullopt;
    Process().singlePair = singlePair;
    return singlePair ? InterfaceClass::kSinglePair : InterfaceClass::kPrimary;
}

bool OpenDevicePath(DeviceRecord& r, InterfaceClass cls, unsigned position) {
    uint32_t error = 0;
    std::unique_ptr<DeviceHandle> previous;
    {
        std::lock_guard lock(Process().handleMutex);
        previous = std::move(r.handle);
    }
    previous.reset();  // the record's previous handle is closed first
    std::unique_ptr<DeviceHandle> opened = GetDriverPort().OpenDevicePath(cls, position, error);
    const bool ok = opened != nullptr;
    // The board's name for every build and process; a board whose open failed is still named
    // (where the port can tell), so that a claimed one can be listed with its holder.
    std::string identity = ok ? opened->identity : GetDriverPort().IdentityAt(cls, position);
    if (identity.empty() && ok) {
        identity = BoardSpaceKey() + "/" + std::to_string(static_cast<uint32_t>(cls)) + "/" +
                   std::to_string(position);
    }
    r.boardLock = BoardLockIndex(identity);
    r.boardIdentity = identity;
    {
        std::lock_guard lock(Process().handleMutex);
        r.handle = std::move(opened);
    }
    if (!ok) r.lastError = error ? error : syserr::kNoDevice;
    return ok;
}

std::optional<PipeInfo> QueryPipe(DeviceRecord& r, uint8_t endpoint) {
    using namespace wire::driver;
    std::vector<uint8_t> info(wire::driver::kInterfaceInfoMax);
    if (!ControlExchange(r, wire::driver::kGetInterfaceInfo, nullptr, 0, info.data(),
                         wire::driver::kInterfaceInfoMax))
        return std::nullopt;
    int32_t pipes = static_cast<int32_t>(wire::LoadLe32(&info[wire::driver::kInfoPipeCountOffset]));
    if (pipes <= 0) return std::nullopt;
    // Only entries that lie inside the record are read, whatever count the driver claims.
    uint32_t fit = (wire::driver::kInterfaceInfoMax - wire::driver::kInfoFirstPipeOffset) /
                   wire::driver::kInfoPipeEntrySize;
    uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(pipes), fit);
    std::optional<PipeInfo> found;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry =
            &info[wire::driver::kInfoFirstPipeOffset + i * wire::driver::kInfoPipeEntrySize];
        if (entry[wire::driver::kPipeEndpointOffset] != endpoint) continue;
        found = PipeInfo{
            i, wire::LoadLe16(entry + wire::driver::kPipeMaxPacketOffset),
            wire::LoadLe32(entry + wire::driver::kPipeMaxTransferOffset)};  // the last match wins
    }
    return found;
}

uint32_t BulkWrite(const PipePair& pipes, const uint8_t* bytes, uint32_t length) {
    uint32_t left = wire::RoundUp(length, 64);
    if (left < length) return ZEP3D_ERR_PARAMETER;  // a length this close to 4 GiB cannot be sent
    std::vector<uint8_t> buffer(left);
    if (length) std::memcpy(buffer.data(), bytes, length);
    const uint32_t maxTransfer = pipes.outMaxTransfer;
    if (maxTransfer == 0) return UnusablePipe();
    uint8_t* next = buffer.data();
    while (left > 0) {
        uint32_t chunk = left > maxTransfer ? maxTransfer : (left % 1024 == 0 ? left - 64 : left);
        if (!Bulk(wire::driver::kBulkWrite, pipes.outIndex, next, chunk)) return LastError();
        if (Record()->byteCount != chunk) return LastError();
        next += chunk;
        left -= chunk;
    }
    return ZEP3D_OK;
}

uint32_t ReadResponse(const PipePair& pipes, uint8_t* destination, uint32_t length, uint32_t& got) {
    got = 0;
    uint32_t rounded = wire::RoundUp(length, 64);
    if (rounded < length) return ZEP3D_ERR_PARAMETER;
    std::vector<uint8_t> buffer(rounded);  // zeroed: fields that never arrived read as 0
    uint32_t gotRounded = 0;
    uint32_t result =
        ReadChunks(pipes, buffer.data(), rounded, pipes.inMaxTransfer - 512, gotRounded);
    if (result != ZEP3D_OK) return result;
    got = gotRounded > rounded - length ? gotRounded - (rounded - length) : 0;
    std::memcpy(destination, buffer.data(), length);
    return ZEP3D_OK;
}

uint32_t ReadDirect(const PipePair& pipes, uint8_t* destination, uint32_t length, uint32_t& got) {
    got = 0;
    return ReadChunks(pipes, destination, length, kDirectContinuation, got);
}

namespace {

// The board's lock of the device record in use (none without one: the exchange fails at once).
uint32_t RecordBoardLock() {
    const DeviceRecord* r = Record();
    return r ? r->boardLock : 0;
}

}  // namespace

uint32_t Transact(const PipePair& pipes, const uint8_t* request, uint32_t requestLength,
                  uint8_t* response, uint32_t responseLength) {
    BoardLockGuard board(RecordBoardLock());
    TransferLockGuard lock;
    uint32_t result = BulkWrite(pipes, request, requestLength);
    if (result != ZEP3D_OK || !response) return result;
    uint32_t got = 0;
    return ReadResponse(pipes, response, responseLength, got);
}

uint32_t ReadData(const PipePair& pipes, uint8_t* destination, uint32_t length, uint32_t& got) {
    BoardLockGuard board(RecordBoardLock());
    TransferLockGuard lock;
    return ReadDirect(pipes, destination, length, got);
}

}  // namespace zep3d::lib
