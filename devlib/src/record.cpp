// SPDX-License-Identifier: LGPL-2.1-or-later
// Recording: start, stop, header, and fetching the recorded memory with the rebuild of each
// recorded frame from the board's index.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api.h"
#include "command.h"
#include "shared_state.h"
#include "devlib/src/system_errors.h"

namespace zep3d::lib {
namespace {

// Writes into the caller's buffer only where it lies inside it: the index is the board's word,
// and a size in it must never move a write past the buffer the caller gave.
class BoundedBuffer {
public:
    BoundedBuffer(uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    void Put(uint64_t offset, uint8_t value) {
        if (offset < size_) data_[offset] = value;
    }
    void PutBytes(uint64_t offset, const uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(offset + i, bytes[i]);
    }
    void OrByte(uint64_t offset, uint8_t bits) {
        if (offset < size_) data_[offset] |= bits;
    }

private:
    uint8_t* data_;
    uint32_t size_;
};

// The JPEG end-of-image marker at the end of a frame's data, as the board leaves it to us.
void TerminateFrame(BoundedBuffer& out, uint64_t slot, uint32_t a, uint32_t b, uint32_t c) {
    const uint64_t c64 = c;
    if (a / 2 >= c) {
        if (c % 2 == 1) {
            out.Put(slot + 2 * c64 - 2, 0xFF);
            out.Put(slot + 2 * c64 - 1, 0xD9);
        }
        return;
    }
    switch (c % 4) {
        case 1:
            out.Put(slot + c64 - 1, 0xD9);
            break;
        case 2:
            out.Put(slot + c64 - 2, 0xFF);
            out.Put(slot + c64 - 1, 0xD9);
            break;
        case 3:
            out.Put(slot + c64 - 3, static_cast<uint8_t>(b >> 24));
            out.Put(slot + c64 - 2, 0xFF);
            out.Put(slot + c64 - 1, 0xD9);
            break;
        default:
            break;
    }
}

// Follows the slot positions of the index entries as they arrive, to tell when no further entry
// can change the caller's buffer. Each slot starts at its bank's next position and every write
// for an entry lands at or after its slot, so once both banks' next positions lie at or past the
// end of the buffer, nothing later lands in it, except through which entry is last: that is why
// one entry more is taken (an end entry leaves the mark on the last slot placed; a frame entry
// takes it to a slot outside the buffer).
class IndexWalkPlan {
public:
    explicit IndexWalkPlan(uint32_t bufferSize) : bufferSize_(bufferSize) {}

    // Takes the next entry; false once the walk needs no entry after it.
    bool Take(const uint8_t* entry) {
        const bool full = next_[0] >= bufferSize_ && next_[1] >= bufferSize_;
        if (wire::LoadBe32(entry) == 0 || full) return false;
        next_[frames_ % 2] += uint64_t(wire::LoadBe32(entry + 12)) + 64;
        ++frames_;
        return true;
    }

private:
    uint64_t bufferSize_;
    uint64_t next_[2] = {0, wire::kRecordSecondBank};
    uint32_t frames_ = 0;
};

// Reads the index from I2C slave 12, in chunks that fit one block read, up to `size` bytes but
// no further than the walk into a buffer of `bufferSize` bytes can use: the announced size is
// the board's word, and must not size the host's allocation nor the number of round trips.
// `walkBytes` receives how much of what was read the walk should take.
uint32_t ReadIndex(std::vector<uint8_t>& index, uint32_t size, uint32_t bufferSize,
                   uint32_t& walkBytes) {
    walkBytes = 0;
    uint32_t m = Process().commandPipes.outMaxPacket;
    if (m <= 72) return ZEP3D_ERR_DEVICE | syserr::kProtocol;  // no chunk would fit
    const uint32_t chunkMax = m - 72;
    const uint32_t whole = size - size % wire::kRecordIndexEntrySize;  // the entries walked
    IndexWalkPlan plan(bufferSize);
    uint32_t planned = 0;  // bytes of entries the plan has taken
    bool more = true;
    for (uint32_t offset = 0; offset < size && more;) {
        uint32_t chunk = std::min(chunkMax, size - offset);
        index.resize(uint64_t(offset) + chunk + 8);
        uint8_t where[4];
        wire::StoreBe32(where, offset);
        uint32_t result = api::I2cOneBlockWrite(wire::kRecordIndexSlave, 4, 0, where);
        if (result != ZEP3D_OK) return result;
        result = api::I2cOneBlockRead(wire::kRecordIndexSlave, chunk, 0, &index[offset]);
        if (result != ZEP3D_OK) return result;
        offset += chunk;
        while (more && planned + wire::kRecordIndexEntrySize <= std::min(offset, whole)) {
            more = plan.Take(&index[planned]);
            planned += wire::kRecordIndexEntrySize;
        }
    }
    walkBytes = planned;
    return ZEP3D_OK;
}

// Walks the first `size` bytes of the index and rebuilds each frame slot in place.
void RebuildSlots(const std::vector<uint8_t>& index, uint32_t size, BoundedBuffer& out) {
    uint64_t next[2] = {0, wire::kRecordSecondBank};  // next slot of each bank
    uint64_t lastSlot = 0;
    uint32_t frames = 0;
    uint32_t left = size;
    for (uint32_t at = 0; left >= wire::kRecordIndexEntrySize; at += wire::kRecordIndexEntrySize) {
        const uint8_t* entry = &index[at];
        if (wire::LoadBe32(entry) == 0) {
            if (frames % 2 == 0) {
                static const uint8_t zero[4] = {};
                out.PutBytes(next[0], zero, 4);
            }
            break;
        }
        const uint32_t a = wire::LoadBe32(entry + 12);
        const uint32_t b = wire::LoadBe32(entry + 16);
        const uint32_t c = wire::LoadBe32(entry + 20);
        uint64_t& bank = next[frames % 2];
        const uint64_t slot = bank;
        bank += uint64_t(a) + 64;
        out.PutBytes(slot, entry, 16);
        TerminateFrame(out, slot, a, b, c);
        lastSlot = slot;
        ++frames;
        left -= wire::kRecordIndexEntrySize;
        GetSharedTable().recordIndexSize -= wire::kRecordIndexEntrySize;
    }
    if (frames > 0) out.OrByte(lastSlot, 0x80);
}

}  // namespace

namespace api {

uint32_t RecStart(const uint32_t* param) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!param) return ZEP3D_ERR_PARAMETER;
    return SimpleCommand(wire::kRecStart, {param[0], param[1], param[2]});
}

uint32_t RecStop() {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    return SimpleCommand(wire::kRecStop);
}

uint32_t RecGetHeader(ZEP3D_REC_HEADER* header) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!header) return ZEP3D_ERR_PARAMETER;
    GetSharedTable().recordIndexSize = 0;
    CommandBlock block(wire::kRecGetHeader, 0);
    Response response(88);
    uint32_t result = Exchange(block, response, ResponseRule::kRequiresPayload);
    if (result != ZEP3D_OK) return result;
    const uint8_t* p = response.Payload();
    header->Word0 = wire::LoadBe32(p);
    header->Word1 = wire::LoadBe32(p + 4);
    header->Byte8 = p[8];
    header->Byte9 = p[9];
    header->Half10 = wire::LoadBe16(p + 10);
    header->Byte12 = p[12];
    header->Word13 = wire::LoadBe32(p + 13);
    header->Half17 = wire::LoadBe16(p + 17);
    header->IndexSize = wire::LoadBe32(p + 20);
    GetSharedTable().recordIndexSize = header->IndexSize;
    return ZEP3D_OK;
}

uint32_t RecGetFrames(uint8_t* buffer, uint32_t size, uint32_t* got) {
    if (!HasDeviceRecord()) return ZEP3D_ERR_NOT_INITIALIZED;
    if (!buffer || size == 0 || !got) return ZEP3D_ERR_PARAMETER;
    *got = 0;
    uint32_t result = SimpleCommand(wire::kRecGetFrames);
    if (result != ZEP3D_OK) return result;

    ProcessState& p = Process();
    uint32_t received = 0;
    p.device->recordMode = 1;
    result = ReadData(p.dataPipes, buffer, size, received);
    if (p.device) p.device->recordMode = 0;
    if (result != ZEP3D_OK) return result;
    *got = received;

    const uint32_t indexSize = GetSharedTable().recordIndexSize;
    if (indexSize == 0) return ZEP3D_OK;
    std::vector<uint8_t> index;
    uint32_t walkBytes = 0;
    result = ReadIndex(index, indexSize, size, walkBytes);
    if (result != ZEP3D_OK) return result;
    BoundedBuffer out(buffer, size);
    RebuildSlots(index, walkBytes, out);
    return ZEP3D_OK;
}

}  // namespace api
}  // namespace zep3d::lib
